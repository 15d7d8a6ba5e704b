/*
 * Builds Version values from four numbers or from dotted text, and prints them back with all four
 * numbers; a failed parse gives the default, null value.
 */
#include "prime/Version.h"

#include <QDebug>
#include <QStringList>

Version::Version(int major, int minor, int patch, int build)
    : m_isNull(false)
    , m_major(major)
    , m_minor(minor)
    , m_patch(patch)
    , m_build(build)
{
}

Version Version::fromString(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (pieces.size() < 1 || pieces.size() > 4) {
        qCritical() << "Invalid version format:" << text;
        return Version();
    }
    // Unset trailing numbers stay 0, so "1.2" gives 1.2.0.0. An empty text or "1..2" contains an
    // empty piece, which toInt rejects.
    qint32 numbers[4] = { 0, 0, 0, 0 };
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        bool ok = false;
        numbers[i] = pieces[i].toInt(&ok, 10);
        if (!ok) {
            qCritical() << "Invalid version format:" << text;
            return Version();
        }
    }
    return Version(numbers[0], numbers[1], numbers[2], numbers[3]);
}

QString Version::toString() const
{
    return QStringLiteral("%1.%2.%3").arg(m_major).arg(m_minor).arg(m_patch) + QLatin1Char('.')
        + QString::number(m_build);
}
