#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace application_logger_impl {

// The most recent log lines, bounded in bytes: an append that takes the total
// past the bound drops the oldest lines until it fits again (a single line
// larger than the bound is dropped too). Not thread-safe.
class RecentLogLines
{
public:
    static constexpr qint64 DefaultMaxBytes = 1048576;

    explicit RecentLogLines(qint64 maxBytes = DefaultMaxBytes)
        : m_maxBytes(maxBytes)
    {
    }

    void append(const QByteArray& line);
    qint64 totalBytes() const { return m_totalBytes; }
    qsizetype lineCount() const { return m_lines.size(); }
    // The lines oldest first, cut to their first maxLength bytes (negative or
    // beyond the total: everything), decoded from UTF-8.
    QString text(int maxLength) const;

private:
    qint64 m_maxBytes;
    qint64 m_totalBytes = 0;
    QList<QByteArray> m_lines;
};

} // namespace application_logger_impl
