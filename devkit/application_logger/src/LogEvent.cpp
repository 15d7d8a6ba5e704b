#include "LogEvent.h"

#include <QDateTime>
#include <QStringList>

LogEvent::LogEvent(QtMsgType type, const QMessageLogContext& context, const QString& message)
    : LogEvent(type, context, message, QDateTime::currentMSecsSinceEpoch())
{
}

LogEvent::LogEvent(
    QtMsgType type, const QMessageLogContext& context, const QString& message, qint64 timeUtcMillis)
    : m_isNull(false)
    , m_level(LogLevel::fromMessageType(type))
    , m_category(QString::fromUtf8(context.category))
    , m_file(QString::fromUtf8(context.file))
    , m_function(QString::fromUtf8(context.function))
    , m_line(context.line)
    , m_contextVersion(context.version)
    , m_message(unescape(message))
    , m_timeUtcMillis(timeUtcMillis)
{
}

QString LogEvent::unescape(const QString& text)
{
    // Every escape starts with a backslash; most messages hold none.
    if (!text.contains(QLatin1Char('\\'))) {
        return text;
    }
    // The order matters: "\r\n" must become one line break, not two.
    QString result = text;
    result.replace(QLatin1String("\\r\\n"), QLatin1String("\r\n"));
    result.replace(QLatin1String("\\r"), QLatin1String("\r\n"));
    result.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
    result.replace(QLatin1String("\\t"), QLatin1String("\t"));
    result.replace(QLatin1String("\\\""), QLatin1String("\""));
    return result;
}

QString LogEvent::shortFunctionName() const
{
    if (!m_shortFunctionName.isEmpty() || m_function.isEmpty()) {
        return m_shortFunctionName;
    }
    QString name = m_function;
    const qsizetype paren = name.lastIndexOf(QLatin1Char('('));
    if (paren >= 0) {
        name.truncate(paren);
    }
    const qsizetype thiscall = name.indexOf(QLatin1String(" __thiscall "));
    if (thiscall >= 0) {
        name.remove(thiscall, 11);
    }
    if (name.startsWith(QLatin1String("void "))) {
        name.remove(0, 5);
    }
    const QStringList parts = name.split(QLatin1String("::"), Qt::SkipEmptyParts);
    if (parts.size() >= 2) {
        m_shortFunctionName = parts.at(parts.size() - 2) + QLatin1String("::") + parts.last();
    } else if (parts.size() == 1) {
        m_shortFunctionName = parts.first();
    }
    return m_shortFunctionName;
}

QByteArray LogEvent::lineBytes() const
{
    if (!m_lineBytes.isEmpty()) {
        return m_lineBytes;
    }
    QString line = QDateTime::fromMSecsSinceEpoch(m_timeUtcMillis)
                       .toLocalTime()
                       .toString(QStringLiteral("hh:mm:ss:zzz"));
    line += QLatin1Char(' ') + m_level.name().toUpper();
    line += QLatin1Char(' ') + shortFunctionName() + QLatin1Char(':') + QString::number(m_line);
    line += QLatin1String(" - ") + m_message;
    line.remove(QLatin1String("[pre]"));
    line.remove(QLatin1String("[/pre]"));
    m_lineBytes = line.toUtf8();
    return m_lineBytes;
}
