#include "HttpRequest.h"

#include "prime/ToStringBuilder.h"

HttpRequest::HttpRequest(QTcpSocket* socket, HttpRequestMethod method, const QString& path,
    const QString& target, const HttpHeaders& headers, const QList<HttpNameValue>& queryItems,
    const QList<HttpCookie>& cookies, const QByteArray& body, const HttpMultipartForm& multipartForm,
    QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_method(method)
    , m_path(path)
    , m_target(target)
    , m_headers(headers)
    , m_queryItems(queryItems)
    , m_cookies(cookies)
    , m_body(body)
    , m_multipartForm(multipartForm)
    , m_bodyAnnouncement(HttpBodyAnnouncement::of(method, headers))
{
}

bool HttpRequest::hasQueryItem(const QString& name) const
{
    return !queryItem(name).isNull();
}

HttpNameValue HttpRequest::queryItem(const QString& name) const
{
    for (const HttpNameValue& item : m_queryItems) {
        if (item.name() == name) {
            return item;
        }
    }
    return HttpNameValue();
}

HttpCookie HttpRequest::cookie(const QString& name) const
{
    for (const HttpCookie& cookie : m_cookies) {
        if (cookie.name() == name) {
            return cookie;
        }
    }
    return HttpCookie();
}

QString HttpRequest::toString() const
{
    ToStringBuilder builder(QStringLiteral("HttpRequest"));
    builder.add(QStringLiteral("m_method"), httpRequestMethodName(m_method));
    builder.add(QStringLiteral("m_target"), m_target);
    builder.add(QStringLiteral("m_headers"), qint64(m_headers.size()));
    builder.add(QStringLiteral("m_bodySize"), qint64(m_body.size()));
    builder.add(QStringLiteral("m_multipartParts"), qint64(m_multipartForm.parts.size()));
    return builder.toString();
}
