#pragma once

#include "HttpCookie.h"
#include "HttpHeaders.h"
#include "HttpMultipartForm.h"
#include "HttpNameValue.h"
#include "HttpRequestMethod.h"

#include <QByteArray>
#include <QList>
#include <QString>

class HttpRequest;
class QTcpSocket;

// What the request readers collect while one request arrives; the public
// HttpRequest is built from it once the request is complete.
class HttpRequestData
{
public:
    HttpRequestMethod method() const { return m_method; }
    const QString& target() const { return m_target; }
    const QString& version() const { return m_version; }
    const HttpHeaders& headers() const { return m_headers; }
    const QByteArray& body() const { return m_body; }
    const HttpMultipartForm& multipartForm() const { return m_multipartForm; }

    void setMethod(HttpRequestMethod method) { m_method = method; }
    void setTarget(const QString& target) { m_target = target; }
    void setVersion(const QString& version) { m_version = version; }
    void setHeaders(HttpHeaders headers) { m_headers = std::move(headers); }
    void setBody(QByteArray body) { m_body = std::move(body); }
    void setMultipartForm(HttpMultipartForm form) { m_multipartForm = std::move(form); }

    // The target up to its first "?" (all of it without one).
    QString parsePath() const;
    // The items of the query: the text between the first and a second "?",
    // "+" read as a blank, split at "&"; items of exactly one "=" give a
    // name and a value, each percent-decoded from UTF-8 and trimmed. Other
    // items are skipped; order and duplicates are kept.
    QList<HttpNameValue> parseQueryItems() const;
    // The cookies of the first Cookie header.
    QList<HttpCookie> parseCookies() const;

    // A new request without parent made from this record, read from
    // `socket` (not owned).
    HttpRequest* createHttpRequest(QTcpSocket* socket) const;

private:
    HttpRequestMethod m_method = HttpRequestMethod::Get;
    QString m_target;
    QString m_version;
    HttpHeaders m_headers;
    QByteArray m_body;
    HttpMultipartForm m_multipartForm;
};
