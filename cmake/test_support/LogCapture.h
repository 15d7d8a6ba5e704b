#pragma once

// Test helper: collects every message sent through Qt's message handler while
// it lives, so tests can pin exact log lines. Safe against other threads that
// log while a capture is made or destroyed: a message logged after the
// destructor has run is simply not captured. Restores the previous handler on
// destruction. One instance at a time.
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Entry> entries() const;
    // The texts of all messages, in order.
    QStringList texts() const;
    // The texts of messages of one type (QtCriticalMsg, QtWarningMsg, ...).
    QStringList texts(QtMsgType type) const;
    bool contains(const QString& text) const { return texts().contains(text); }
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QList<Entry> m_entries; // guarded by the one process-wide capture lock
    QtMessageHandler m_previous = nullptr;
};
