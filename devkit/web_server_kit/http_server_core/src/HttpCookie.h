#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One cookie: what a response sets (toHeaderValue gives the Set-Cookie
// value) and what a request's Cookie header carries (parseCookieHeader).
// The default value is null.
class HttpCookie
{
public:
    HttpCookie() = default;
    HttpCookie(const QString& name, const QString& value);

    bool isNull() const { return m_isNull; }
    bool secure() const { return m_secure; }
    bool httpOnly() const { return m_httpOnly; }
    // Seconds; 0 means no Max-Age attribute.
    qint64 maxAge() const { return m_maxAge; }
    const QString& name() const { return m_name; }
    const QString& value() const { return m_value; }
    const QString& path() const { return m_path; }
    const QString& domain() const { return m_domain; }
    const QString& sameSite() const { return m_sameSite; }
    // A null or invalid date-time means no Expires attribute.
    const QDateTime& expires() const { return m_expires; }

    void setSecure(bool secure) { m_secure = secure; }
    void setHttpOnly(bool httpOnly) { m_httpOnly = httpOnly; }
    void setMaxAge(qint64 seconds) { m_maxAge = seconds; }
    void setPath(const QString& path) { m_path = path; }
    void setDomain(const QString& domain) { m_domain = domain; }
    void setSameSite(const QString& sameSite) { m_sameSite = sameSite; }
    void setExpires(const QDateTime& expires) { m_expires = expires; }

    // The Set-Cookie value: name=value; then, each only when set and in this
    // order, Path, Expires (in GMT), Domain, Max-Age, Secure, HttpOnly and
    // SameSite, every attribute ended by ";" with no blank after it. A null
    // cookie gives an empty text.
    QString toHeaderValue() const;

    // The cookies of a Cookie header value, in order: pieces between ";"
    // (empty ones dropped) of exactly one "=", name and value trimmed. Other
    // pieces are skipped.
    static QList<HttpCookie> parseCookieHeader(const QString& headerValue);

    QString toString() const;

    bool operator==(const HttpCookie& other) const = default;

private:
    bool m_isNull = true;
    bool m_secure = false;
    bool m_httpOnly = false;
    qint64 m_maxAge = 0;
    QString m_name;
    QString m_value;
    QString m_path;
    QString m_domain;
    QString m_sameSite;
    QDateTime m_expires;
};
