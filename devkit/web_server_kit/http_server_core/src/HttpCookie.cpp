#include "HttpCookie.h"

#include "prime/ToStringBuilder.h"

#include <QLocale>

HttpCookie::HttpCookie(const QString& name, const QString& value)
    : m_isNull(false)
    , m_name(name)
    , m_value(value)
{
}

QString HttpCookie::toHeaderValue() const
{
    if (m_isNull) {
        return QString();
    }
    QString text = m_name + QLatin1Char('=') + m_value + QLatin1Char(';');
    if (!m_path.isEmpty()) {
        text += QStringLiteral("Path=") + m_path + QLatin1Char(';');
    }
    if (!m_expires.isNull() && m_expires.isValid()) {
        // The attribute is read as GMT, so the time is converted to UTC first.
        text += QStringLiteral("Expires=")
            + QLocale::c().toString(m_expires.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
            + QStringLiteral(" GMT;");
    }
    if (!m_domain.isEmpty()) {
        text += QStringLiteral("Domain=") + m_domain + QLatin1Char(';');
    }
    if (m_maxAge != 0) {
        text += QStringLiteral("Max-Age=") + QString::number(m_maxAge) + QLatin1Char(';');
    }
    if (m_secure) {
        text += QStringLiteral("Secure;");
    }
    if (m_httpOnly) {
        text += QStringLiteral("HttpOnly;");
    }
    if (!m_sameSite.isEmpty()) {
        text += QStringLiteral("SameSite=") + m_sameSite + QLatin1Char(';');
    }
    return text;
}

QList<HttpCookie> HttpCookie::parseCookieHeader(const QString& headerValue)
{
    QList<HttpCookie> cookies;
    const QStringList pieces = headerValue.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        const QStringList sides = piece.split(QLatin1Char('='));
        if (sides.size() == 2) {
            cookies.append(HttpCookie(sides.at(0).trimmed(), sides.at(1).trimmed()));
        }
    }
    return cookies;
}

QString HttpCookie::toString() const
{
    ToStringBuilder builder(QStringLiteral("HttpCookie"));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_secure"), m_secure);
    builder.add(QStringLiteral("m_httpOnly"), m_httpOnly);
    builder.add(QStringLiteral("m_maxAge"), m_maxAge);
    builder.add(QStringLiteral("m_name"), m_name);
    builder.add(QStringLiteral("m_value"), m_value);
    builder.add(QStringLiteral("m_path"), m_path);
    builder.add(QStringLiteral("m_domain"), m_domain);
    builder.add(QStringLiteral("m_sameSite"), m_sameSite);
    builder.add(QStringLiteral("m_expires"), m_expires.toString(Qt::ISODateWithMs));
    return builder.toString();
}
