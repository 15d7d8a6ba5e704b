#pragma once

#include <QList>
#include <QRegExp>
#include <QString>

namespace application_logger_impl {

// The logger's filter: wildcard patterns ("*", "?", "[...]"), one per line of
// the filter text, matched case-sensitively against a function column. A
// pattern accepts a column when its leftmost match starts at the column's
// first character; the column may go on after the match. Not thread-safe:
// the logger uses it under its lock.
class LogFilter
{
public:
    // No patterns.
    LogFilter() = default;
    // Lines are trimmed; blank lines and lines starting with "#" are skipped.
    explicit LogFilter(const QString& filterText);

    qsizetype patternCount() const { return m_patterns.size(); }
    // False when there are no patterns.
    bool accepts(const QString& functionColumn) const;

private:
    QList<QRegExp> m_patterns;
};

} // namespace application_logger_impl
