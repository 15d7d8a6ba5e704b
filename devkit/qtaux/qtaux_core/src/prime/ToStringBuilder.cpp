/*
 * Collects names and values, already turned into text, into one flat list as they are added, and
 * toString joins them as "Class[name=value, ...]". Each typed add overload only turns its value
 * into text and hands it to the QString overload, so every pair takes the same path into m_pairs.
 */
#include "prime/ToStringBuilder.h"

#include "prime/QListUtil.h"

namespace {

// Cut from the end of names by add, so a caller may pass "m_size.toString()" and have "m_size"
// printed.
const QLatin1StringView kToStringSuffix(".toString()");

// The part of a base text that a derived text continues: what stands between
// the first "[" (not at the start) and a closing "]" at the very end.
QString insideOfBaseText(const QString& baseText)
{
    // open >= 1 needs at least one character of class name before the bracket. Example: "Base[a=1,
    // b=2]" has open 4 and size 14, so mid(5, 8) gives "a=1, b=2". Text without that shape is kept
    // whole.
    const qsizetype open = baseText.indexOf(QLatin1Char('['));
    if (open >= 1 && baseText.endsWith(QLatin1Char(']')))
        return baseText.mid(open + 1, baseText.size() - open - 2);
    return baseText;
}

} // namespace

ToStringBuilder::ToStringBuilder(const QString& className, const QString& baseText)
    : m_className(className)
{
    if (!baseText.isEmpty()) {
        // The empty name makes toString print the base's inside without "name=", as the very first
        // pair.
        m_pairs.append(QString());
        m_pairs.append(insideOfBaseText(baseText));
    }
}

void ToStringBuilder::add(const QString& name, const QString& value)
{
    if (name.endsWith(kToStringSuffix))
        m_pairs.append(name.left(name.size() - kToStringSuffix.size()));
    else
        m_pairs.append(name);
    m_pairs.append(value);
}

void ToStringBuilder::add(const QString& name, const QSize& value)
{
    add(name, QStringLiteral("QSize[%1x%2]").arg(value.width()).arg(value.height()));
}

void ToStringBuilder::add(const QString& name, const char* value)
{
    add(name, QString::fromUtf8(value));
}

void ToStringBuilder::add(const QString& name, bool value)
{
    add(name, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void ToStringBuilder::add(const QString& name, const QList<qint64>& ids)
{
    add(name, QLatin1Char('{') + QListUtil::join(ids) + QLatin1Char('}'));
}

QString ToStringBuilder::toString() const
{
    qsizetype first = 0;
    // Only pair 0 is checked. Example: pairs {m_isNull, false, x, 3} with class Foo give first = 2
    // and the text "Foo[x=3]"; a value of "true" ends the text at "Foo[Null]" whatever follows.
    if (!m_pairs.isEmpty() && m_pairs.at(0) == QLatin1StringView("m_isNull")) {
        if (m_pairs.at(1) == QLatin1StringView("true"))
            return m_className + QLatin1StringView("[Null]");
        first = 2;
    }
    QString text = m_className + QLatin1Char('[');
    // i + 1 < size walks whole pairs only. The separator goes before every printed pair except the
    // first one printed.
    for (qsizetype i = first; i + 1 < m_pairs.size(); i += 2) {
        if (i > first)
            text += QLatin1StringView(", ");
        const QString& name = m_pairs.at(i);
        if (!name.isEmpty()) {
            text += name;
            text += QLatin1Char('=');
        }
        text += m_pairs.at(i + 1);
    }
    text += QLatin1Char(']');
    return text;
}
