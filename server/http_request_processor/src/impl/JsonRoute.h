#pragma once

#include "HttpRequestMethod.h"

#include <QRegularExpression>
#include <QString>

class HttpRequest;

namespace http_request_processor_impl {

// One JSON route: a method and an expression over the request path after
// "/api/v1/". The path is taken raw (no percent-decoding, the query cut
// off) and case-sensitively; expressions are anchored, so a trailing "/"
// never matches.
class JsonRoute
{
public:
    JsonRoute(HttpRequestMethod method, const QString& pattern);

    HttpRequestMethod method() const { return m_method; }
    const QRegularExpression& regex() const { return m_regex; }

    // The path after "/api/v1/" when the method and the expression match,
    // else the null text.
    QString match(const HttpRequest* request) const;
    bool matches(const HttpRequest* request) const { return !match(request).isNull(); }

private:
    HttpRequestMethod m_method;
    QRegularExpression m_regex;
};

// Every route once, built on first use and shared by the router and by the
// handlers that read ids out of the same path. Matching order and handlers
// are in JsonRouteTable.
const JsonRoute& loginRoute();
const JsonRoute& serverHealthRoute();
const JsonRoute& getRoomsRoute();
const JsonRoute& getUsersRoute();
const JsonRoute& postTextMessageRoute();
const JsonRoute& getTextMessagesRoute();
const JsonRoute& deleteTextMessageRoute();
const JsonRoute& readTextMessageRoute();
const JsonRoute& shareFilesRoute();
const JsonRoute& logoutRoute();
const JsonRoute& getStatusRoute();
const JsonRoute& getAttachmentRoute();
const JsonRoute& getUserAvatarRoute();
const JsonRoute& getCommentsRoute();
const JsonRoute& postCommentRoute();
const JsonRoute& getRoomAvatarRoute();
const JsonRoute& postAttachFileRoute();
const JsonRoute& deleteAttachmentRoute();
const JsonRoute& getRoomPermissionsRoute();

} // namespace http_request_processor_impl
