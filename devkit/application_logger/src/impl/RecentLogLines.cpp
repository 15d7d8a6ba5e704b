#include "RecentLogLines.h"

namespace application_logger_impl {

void RecentLogLines::append(const QByteArray& line)
{
    m_lines.append(line);
    m_totalBytes += line.size();
    while (!m_lines.isEmpty() && m_totalBytes > m_maxBytes) {
        m_totalBytes -= m_lines.takeFirst().size();
    }
}

QString RecentLogLines::text(int maxLength) const
{
    QByteArray all;
    all.reserve(m_totalBytes);
    for (const QByteArray& line : m_lines) {
        all.append(line);
    }
    if (maxLength >= 0 && maxLength < all.size()) {
        all.truncate(maxLength);
    }
    return QString::fromUtf8(all);
}

} // namespace application_logger_impl
