#include "RepeatedLogLimiter.h"

#include <QMessageLogger>

namespace {

// Long enough to recognise the line, short enough that the count line does
// not repeat a flood's payload.
constexpr int QuotedTextLength = 120;

} // namespace

RepeatedLogLimiter::RepeatedLogLimiter() = default;

RepeatedLogLimiter::~RepeatedLogLimiter()
{
    for (const Statement& statement : std::as_const(m_statements)) {
        if (statement.leftOut == 0)
            continue;
        const Line line = leftOutLine(statement);
        // From the statement's own place, so the line reads as its sequel.
        QMessageLogger logger(line.file, line.line, line.function);
        switch (line.type) {
        case QtDebugMsg:
            logger.debug().noquote() << line.text;
            break;
        case QtInfoMsg:
            logger.info().noquote() << line.text;
            break;
        case QtWarningMsg:
            logger.warning().noquote() << line.text;
            break;
        case QtCriticalMsg:
        case QtFatalMsg:
            logger.critical().noquote() << line.text;
            break;
        }
    }
}

bool RepeatedLogLimiter::admit(
    QtMsgType type, const QMessageLogContext& context, const QString& message, QList<Line>* linesBefore)
{
    if (type == QtFatalMsg)
        return true;
    const QString key = context.file
        ? QString::fromLatin1(context.file) + QLatin1Char(':') + QString::number(context.line)
        : QStringLiteral("level:") + QString::number(int(type));
    const qint64 t = m_clock.nowMillis();
    auto it = m_statements.find(key);
    if (it != m_statements.end() && t - it->windowStartMillis < IntervalMillis) {
        ++it->leftOut;
        return false;
    }
    if (it == m_statements.end()) {
        if (m_statements.size() >= MaxStatements) {
            // A flood of distinct statements: forget the windows that are
            // over, or all of them, after saying what they held back.
            m_statements.removeIf([t, linesBefore](QHash<QString, Statement>::iterator entry) {
                if (t - entry->windowStartMillis < IntervalMillis && entry->leftOut == 0)
                    return false;
                if (entry->leftOut > 0)
                    linesBefore->append(leftOutLine(*entry));
                return true;
            });
            if (m_statements.size() >= MaxStatements) {
                for (const Statement& statement : std::as_const(m_statements)) {
                    if (statement.leftOut > 0)
                        linesBefore->append(leftOutLine(statement));
                }
                m_statements.clear();
            }
        }
        it = m_statements.insert(key, Statement());
    } else if (it->leftOut > 0) {
        linesBefore->append(leftOutLine(*it));
    }
    it->windowStartMillis = t;
    it->leftOut = 0;
    it->type = type;
    it->file = context.file;
    it->line = context.line;
    it->function = context.function;
    it->text = message.left(QuotedTextLength);
    return true;
}

ThreadLogGate::Line RepeatedLogLimiter::leftOutLine(const Statement& statement)
{
    // Never fatal: a count must not end the process.
    const QtMsgType type = statement.type == QtFatalMsg ? QtCriticalMsg : statement.type;
    return Line { type, statement.file, statement.line, statement.function,
        QStringLiteral("Left out %1 more of this line (at most one a second): %2")
            .arg(statement.leftOut)
            .arg(statement.text) };
}
