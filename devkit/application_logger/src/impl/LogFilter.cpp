#include "LogFilter.h"

#include <QRegularExpression>

namespace application_logger_impl {

LogFilter::LogFilter(const QString& filterText)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString& piece : filterText.split(lineBreak)) {
        const QString pattern = piece.trimmed();
        if (pattern.isEmpty() || pattern.startsWith(QLatin1Char('#'))) {
            continue;
        }
        m_patterns.append(QRegExp(pattern, Qt::CaseSensitive, QRegExp::Wildcard));
    }
}

bool LogFilter::accepts(const QString& functionColumn) const
{
    for (const QRegExp& pattern : m_patterns) {
        if (pattern.indexIn(functionColumn) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace application_logger_impl
