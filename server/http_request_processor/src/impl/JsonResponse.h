#pragma once

#include "HttpResponseStatusCode.h"

#include <QJsonObject>
#include <QString>

class HttpRequestContext;
class HttpResponse;
class TurnOutbox;
struct QJsonParseError;

namespace http_request_processor_impl {

// The reply of one Web API request: an HTTP status, the members of the
// JSON body and, for an error, its text. A plain copyable value; the default
// is a bare success (200, no members).
class JsonResponse
{
public:
    JsonResponse() = default;
    // 200 with these members.
    explicit JsonResponse(const QJsonObject& json);
    JsonResponse(HttpResponseStatusCode statusCode, const QString& errorText);

    static JsonResponse badRequest(const QString& errorText) { return JsonResponse(400, errorText); }
    static JsonResponse serverError(const QString& errorText) { return JsonResponse(500, errorText); }
    // 503 with a "Retry-After" header of so many seconds: the server could
    // not take the request now, and the client may send it again then.
    static JsonResponse serviceUnavailable(const QString& errorText, int retryAfterSeconds);
    // 400 with "JSON Parse Error: " and the parser's own text.
    static JsonResponse fromJsonParseError(const QJsonParseError& error);
    // 200 whose body the route has written already (IndentedJsonWriter):
    // the whole document, "httpStatusCode" 200 among its members. json() is
    // empty then.
    static JsonResponse fromJsonText(const QByteArray& jsonText);

    HttpResponseStatusCode statusCode() const { return m_statusCode; }
    const QJsonObject& json() const { return m_json; }
    const QString& errorText() const { return m_errorText; }
    // Seconds of the "Retry-After" header; 0 when there is none.
    int retryAfterSeconds() const { return m_retryAfterSeconds; }
    // Status 200: routes and tasks call such a reply a success.
    bool isOk() const { return m_statusCode.value() == 200; }

    // The body: the members, "httpStatusCode" with the status and, when
    // there is an error text, "errorText", as indented JSON (four blanks per
    // level, a line feed at the end) in UTF-8; or the text written already.
    QByteArray toJsonBytes() const;
    // Sets the response's status and body and lets it go out. The caller has
    // set "Content-Type" already.
    void sendTo(HttpResponse* response) const;
    // sendTo the context's response once the turn that made the reply has
    // committed what it wrote, so a client is never told of a change that
    // is not on disk. When that commit fails (the turn's writes are undone),
    // the client gets 500 with TurnOutbox::NotSavedErrorText instead, and no
    // cookie set for the undone reply. Without an outbox, at once. Nothing is
    // sent once the context is gone.
    void sendWhenCommitted(HttpRequestContext* context, TurnOutbox* outbox) const;

    QString toString() const;

private:
    HttpResponseStatusCode m_statusCode = 200;
    QJsonObject m_json;
    QString m_errorText;
    int m_retryAfterSeconds = 0;
    // Null unless the body was written already.
    QByteArray m_jsonText;
};

} // namespace http_request_processor_impl
