#pragma once

#include <QObject>

class QCoreApplication;

// Turns the platform's request to close the console program into an orderly
// quit of the application's event loop: logs "Quitting..." at debug level and
// asks the application to quit, so the loop returns 0 and the shut-down
// (server, engine, storage snapshot, lock) runs as after any other end.
// Requests that come before the loop runs are served once it runs.
class WindowCloseFilter : public QObject
{
    Q_OBJECT
public:
    // Installs the platform's filter as a child of the application; it works
    // until it is deleted with the application. Main thread only, once.
    static WindowCloseFilter* install(QCoreApplication* application);

protected:
    explicit WindowCloseFilter(QObject* parent)
        : QObject(parent)
    {
    }

    // One close request: the log line and the quit.
    void onCloseRequested();
};
