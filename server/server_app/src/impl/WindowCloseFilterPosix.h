#pragma once

#include "WindowCloseFilter.h"

#include <csignal>

class QSocketNotifier;

namespace server_app_impl {

// The close request of a POSIX console program: SIGTERM (a service manager
// or kill), SIGINT (Ctrl-C) and SIGHUP (the terminal went away). The signal
// handler only writes the signal number into a process-wide non-blocking
// pipe; a socket notifier on the main thread reads it there and quits the
// loop, so nothing but write() runs inside the handler.
//
// The pipe is made once and never closed: a handler running on another
// thread at the moment the filter goes away can still write into it safely.
// The previous signal actions come back when the filter is deleted. A signal
// that was ignored when the process started stays ignored.
class WindowCloseFilterPosix : public WindowCloseFilter
{
    Q_OBJECT
public:
    explicit WindowCloseFilterPosix(QObject* parent);
    ~WindowCloseFilterPosix() override;

private:
    void onReadable();

    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previousTerm = {};
    struct sigaction m_previousInt = {};
    struct sigaction m_previousHup = {};
    bool m_installed = false;
};

} // namespace server_app_impl
