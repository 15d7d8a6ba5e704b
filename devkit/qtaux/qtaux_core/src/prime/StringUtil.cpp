/*
 * Holds string helpers. One pair pulls class names out of qualified method names through a shared
 * splitter. The rest split lines, convert numbers with range checks, and format a percentage with
 * two decimals.
 */
#include "prime/StringUtil.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

// The "::"-separated pieces of a qualified method name, or an empty list
// (after a critical line) when there are not at least a class and a method.
QStringList classPieces(const QString& fullMethodName)
{
    if (fullMethodName.isEmpty()) {
        qCritical() << "fullMethodName is empty";
        return {};
    }
    // Empty pieces are skipped, so "::Foo::bar" gives ["Foo", "bar"].
    const QStringList pieces = fullMethodName.split(QStringLiteral("::"), Qt::SkipEmptyParts);
    if (pieces.size() < 2) {
        qCritical() << "Wrong fullMethodName:" << fullMethodName;
        return {};
    }
    return pieces;
}

} // namespace

QString StringUtil::fullClassNameFromFullMethodName(const QString& fullMethodName)
{
    QStringList pieces = classPieces(fullMethodName);
    if (pieces.isEmpty())
        return QString();
    // Dropping the method leaves the full class path: "a::B::m" gives "a::B".
    pieces.removeLast();
    return pieces.join(QStringLiteral("::"));
}

QString StringUtil::shortClassNameFromFullMethodName(const QString& fullMethodName)
{
    const QStringList pieces = classPieces(fullMethodName);
    if (pieces.isEmpty())
        return QString();
    // The piece before the method: "a::B::m" gives "B".
    return pieces.at(pieces.size() - 2);
}

QStringList StringUtil::splitLines(const QString& text)
{
    QString normalized = text;
    // "\r\n" is replaced before a lone '\r', so a Windows line end counts as one break, not two.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Empty parts are kept, so "a\n" gives ["a", ""].
    return normalized.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

bool StringUtil::toInt64(const QString& text, qint64* out, int base)
{
    bool ok = false;
    // On failure *out is left unchanged.
    const qint64 value = text.toLongLong(&ok, base);
    if (!ok)
        return false;
    *out = value;
    return true;
}

bool StringUtil::toUInt16(const QString& text, quint16* out, int base)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, base);
    if (!ok || value > 65535)
        return false;
    *out = static_cast<quint16>(value);
    return true;
}

QString StringUtil::percentToString(double part, double total)
{
    // A zero total returns this literal without dividing.
    if (total == 0)
        return QStringLiteral("00.00%");
    const double scaled = part / total * 10000;
    // Rounded half away from zero to hundredths of a percent. Out-of-range and
    // NaN ratios are clamped: converting them to int would be undefined.
    qint32 hundredths = 0;
    if (std::isnan(scaled))
        hundredths = 0;
    else if (scaled >= double(std::numeric_limits<qint32>::max()))
        hundredths = std::numeric_limits<qint32>::max();
    else if (scaled <= double(std::numeric_limits<qint32>::min()))
        hundredths = std::numeric_limits<qint32>::min();
    else
        hundredths = static_cast<qint32>(scaled >= 0 ? scaled + 0.5 : scaled - 0.5);

    // "g" with 6 digits drops trailing zeros. 1 of 3 gives 3333 hundredths, "33.33" and then
    // "33.33%"; 1 of 8 gives "12.5" and then "12.50%"; 1 of 2 gives "50" and then "50.00%".
    QString text = QString::number(hundredths / 100.0, 'g', 6);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        text += QLatin1StringView(".00%");
    else if (dot == text.size() - 2)
        text += QLatin1StringView("0%");
    else
        text += QLatin1Char('%');
    return text;
}
