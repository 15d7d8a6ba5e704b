#pragma once

#include "ApplicationLogger.h"
#include "MillisClock.h"

#include <QHash>
#include <QString>

// A thread log gate that bounds what one source (a client connection) can
// make the server log: each log statement passes at most once per
// IntervalMillis; the repetitions held back meanwhile are counted, and the
// count is logged as one line of its own when the statement next passes or
// when the limiter goes. Statements are told apart by source file and line
// (by level for messages that carry neither). Used on one thread at a time.
class RepeatedLogLimiter : public ThreadLogGate
{
public:
    static constexpr qint64 IntervalMillis = 1000;
    // Statements tracked at most; beyond that the oldest windows are dropped.
    static constexpr int MaxStatements = 256;

    RepeatedLogLimiter();
    // Logs the counts still held back.
    ~RepeatedLogLimiter() override;

    bool admit(QtMsgType type, const QMessageLogContext& context, const QString& message,
        QList<Line>* linesBefore) override;

    // For tests: the time read in place of the monotonic clock.
    void setClock(MillisClock::Source source) { m_clock.setSource(std::move(source)); }

private:
    struct Statement
    {
        qint64 windowStartMillis = 0;
        qint64 leftOut = 0;
        QtMsgType type = QtDebugMsg;
        // Pointers to the static texts the context names.
        const char* file = nullptr;
        int line = 0;
        const char* function = nullptr;
        QString text;
    };

    // The line that tells how many repetitions were held back.
    static Line leftOutLine(const Statement& statement);

    MillisClock m_clock { MillisClock::Monotonic };
    QHash<QString, Statement> m_statements;
};
