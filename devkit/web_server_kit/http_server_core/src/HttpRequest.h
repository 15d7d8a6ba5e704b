#pragma once

#include "HttpBodyLimits.h"
#include "HttpCookie.h"
#include "HttpHeaders.h"
#include "HttpMultipartForm.h"
#include "HttpNameValue.h"
#include "HttpRequestMethod.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

namespace http_server_core_impl {
class HttpRequestStreamReader;
}

// One parsed request, as the application sees it. Made by the connection's
// request reader without parent and adopted by its HttpRequestContext. The
// server announces it once its head is complete; its body, when the
// application lets it be read, is filled in before the request is announced
// as complete. Nothing changes after that.
class HttpRequest : public QObject
{
    Q_OBJECT
public:
    HttpRequest(QTcpSocket* socket, HttpRequestMethod method, const QString& path, const QString& target,
        const HttpHeaders& headers, const QList<HttpNameValue>& queryItems, const QList<HttpCookie>& cookies,
        const QByteArray& body, const HttpMultipartForm& multipartForm, QObject* parent = nullptr);

    // The connection the request came on; null once the socket is gone.
    QTcpSocket* socket() const { return m_socket; }
    HttpRequestMethod method() const { return m_method; }
    // The target up to its first "?", as received (not percent-decoded).
    const QString& path() const { return m_path; }
    // The target exactly as received.
    const QString& target() const { return m_target; }
    const HttpHeaders& headers() const { return m_headers; }
    const QList<HttpNameValue>& queryItems() const { return m_queryItems; }
    const QList<HttpCookie>& cookies() const { return m_cookies; }
    // The fixed-size body; empty for multipart requests and requests without
    // a body.
    const QByteArray& body() const { return m_body; }
    const HttpMultipartForm& multipartForm() const { return m_multipartForm; }
    const QList<HttpMultipartFormPart>& multipartParts() const { return m_multipartForm.parts; }
    // What the head says of a body behind it.
    const HttpBodyAnnouncement& bodyAnnouncement() const { return m_bodyAnnouncement; }

    // Whether a query item has exactly that name (case-sensitive).
    bool hasQueryItem(const QString& name) const;
    // The first query item of exactly that name, or the null record.
    HttpNameValue queryItem(const QString& name) const;
    // The value of queryItem(name); an empty text when there is none.
    QString queryItemValue(const QString& name) const { return queryItem(name).value(); }
    // The first cookie of exactly that name, or the null cookie.
    HttpCookie cookie(const QString& name) const;

    QString toString() const;

private:
    friend class http_server_core_impl::HttpRequestStreamReader;
    void setBodyContent(QByteArray body, HttpMultipartForm multipartForm)
    {
        m_body = std::move(body);
        m_multipartForm = std::move(multipartForm);
    }

    QPointer<QTcpSocket> m_socket;
    HttpRequestMethod m_method;
    QString m_path;
    QString m_target;
    HttpHeaders m_headers;
    QList<HttpNameValue> m_queryItems;
    QList<HttpCookie> m_cookies;
    QByteArray m_body;
    HttpMultipartForm m_multipartForm;
    HttpBodyAnnouncement m_bodyAnnouncement;
};
