#include "misc/TimeRange.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

TimeRange::TimeRange(qint64 startUtcMillis, qint64 endUtcMillis)
    : m_isNull(false)
    , m_start(startUtcMillis)
    , m_end(endUtcMillis)
{
}

namespace {

QString utcText(qint64 utcMillis)
{
    // The C locale pins the English month abbreviations whatever the
    // process locale.
    return QLocale::c().toString(
        QDateTime::fromMSecsSinceEpoch(utcMillis, QTimeZone::utc()), QStringLiteral("MMM d, yyyy HH:mm:ss"));
}

} // namespace

QString TimeRange::toString() const
{
    return utcText(m_start) + QStringLiteral(" - ") + utcText(m_end);
}
