/*
 * Builds and sends the replies of Web API requests. The constructors and factories set the status,
 * the JSON members, the error text, the Retry-After seconds or a body written already. toJsonBytes
 * renders the body, and sendTo writes the status, the header and that body to an HttpResponse.
 * sendWhenCommitted holds sendTo back until a TurnOutbox reports whether the turn committed. A
 * reply from fromJsonText skips its members: its text goes out as it stands.
 */
#include "impl/JsonResponse.h"

#include "HttpRequestContext.h"
#include "HttpResponse.h"
#include "TurnOutbox.h"
#include "prime/ToStringBuilder.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>

namespace http_request_processor_impl {

JsonResponse::JsonResponse(const QJsonObject& json)
    : m_json(json)
{
}

JsonResponse::JsonResponse(HttpResponseStatusCode statusCode, const QString& errorText)
    : m_statusCode(statusCode)
    , m_errorText(errorText)
{
}

JsonResponse JsonResponse::serviceUnavailable(const QString& errorText, int retryAfterSeconds)
{
    // The status goes through the ordinary constructor; the seconds only matter in sendTo, which
    // adds the header only when they are above 0, so passing 0 gives a 503 without "Retry-After".
    JsonResponse response(503, errorText);
    response.m_retryAfterSeconds = retryAfterSeconds;
    return response;
}

JsonResponse JsonResponse::fromJsonParseError(const QJsonParseError& error)
{
    // Goes through badRequest, so the status is always 400 and the parser's text follows the fixed
    // prefix in "errorText".
    return badRequest(QStringLiteral("JSON Parse Error: ") + error.errorString());
}

JsonResponse JsonResponse::fromJsonText(const QByteArray& jsonText)
{
    JsonResponse response;
    // Only the text is set: the status stays the default 200 and the members stay empty, so the
    // text must already carry "httpStatusCode" itself.
    response.m_jsonText = jsonText;
    return response;
}

QByteArray JsonResponse::toJsonBytes() const
{
    // Tested for null, not empty: only a reply whose text was set holds a non-null one, and a null
    // text handed to fromJsonText falls back to rendering the members.
    if (!m_jsonText.isNull()) {
        return m_jsonText;
    }
    // A copy, so the stored members stay as they were; insert replaces a member of the same name,
    // so an "httpStatusCode" among the members gives way to the real status.
    QJsonObject json = m_json;
    json.insert(QStringLiteral("httpStatusCode"), m_statusCode.value());
    if (!m_errorText.isEmpty()) {
        json.insert(QStringLiteral("errorText"), m_errorText);
    }
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

void JsonResponse::sendTo(HttpResponse* response) const
{
    // With serviceUnavailable(text, 30), the 503 goes out with "Retry-After: 30" before the body
    // is sent.
    response->setStatusCode(m_statusCode);
    if (m_retryAfterSeconds > 0) {
        response->headers().set(QStringLiteral("Retry-After"), QString::number(m_retryAfterSeconds));
    }
    response->send(toJsonBytes());
}

void JsonResponse::sendWhenCommitted(HttpRequestContext* context, TurnOutbox* outbox) const
{
    if (!context) {
        return;
    }
    if (!outbox) {
        sendTo(context->response());
        return;
    }
    // The lambda keeps its own copy of the reply because this object may be gone when the commit
    // is reported; the context is held by QPointer, so it reads null if the context is destroyed
    // first.
    outbox->whenCommitted(
        context, [context = QPointer<HttpRequestContext>(context), reply = *this](bool committed) {
            if (!context) {
                return;
            }
            HttpResponse* response = context->response();
            if (committed) {
                reply.sendTo(response);
                return;
            }
            // A session cookie of a login that was undone names nothing the
            // client may keep.
            response->headers().remove(QStringLiteral("Set-Cookie"));
            serverError(TurnOutbox::NotSavedErrorText).sendTo(response);
        });
}

QString JsonResponse::toString() const
{
    ToStringBuilder builder(QStringLiteral("JsonResponse"));
    builder.add(QStringLiteral("m_statusCode"), m_statusCode.value());
    builder.add(
        QStringLiteral("m_json"), QString::fromUtf8(QJsonDocument(m_json).toJson(QJsonDocument::Compact)));
    builder.add(QStringLiteral("m_errorText"), m_errorText);
    if (m_retryAfterSeconds > 0) {
        builder.add(QStringLiteral("m_retryAfterSeconds"), m_retryAfterSeconds);
    }
    if (!m_jsonText.isNull()) {
        builder.add(QStringLiteral("m_jsonText"), QString::fromUtf8(m_jsonText));
    }
    return builder.toString();
}

} // namespace http_request_processor_impl
