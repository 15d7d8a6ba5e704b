#pragma once

#include "impl/JsonRequestHandler.h"

namespace client_server_protocol {
class TextMessagesInRoomResponse;
} // namespace client_server_protocol

namespace http_request_processor_impl {

// The bodies of the two page replies (status 200), written straight into
// text: the bytes toJson's members give in a JsonResponse, without the JSON
// tree. A main-thread page holds "httpStatusCode", "messages" (the page's
// main-thread messages) and "roomId"; a discussion page its comments and
// also "parentMessageId".
QByteArray mainThreadPageJsonText(const client_server_protocol::TextMessagesInRoomResponse& page);
QByteArray discussionPageJsonText(const client_server_protocol::TextMessagesInRoomResponse& page);

// POST rooms/{id}/messages: the body's "content" becomes a plain-text
// main-thread message of the caller; 200 alone (the new message reaches
// the event channel). A body that is no JSON builds no request.
class PostTextMessageJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

protected:
    client_server_protocol::Request* createRequest() override;
};

// GET rooms/{id}/messages: one page of the room's main thread ("cursor",
// "parent", "limit", "direction"), as "roomId" and "messages"; comments
// are left out (they have their own route). The reply is written as
// mainThreadPageJsonText; toJson gives the same members as an object.
class GetTextMessagesJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

protected:
    client_server_protocol::Request* createRequest() override;
    QJsonObject toJson(const client_server_protocol::Response& response) override;
    JsonResponse toJsonResponse(const client_server_protocol::Response& response) override;
};

// DELETE messages/{id}: the message with its comments and attachments; 200
// also when there is no such message.
class DeleteTextMessageJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

protected:
    client_server_protocol::Request* createRequest() override;
};

// POST messages/{id}/read: the caller has read the message now; 404 for a
// message that is not there, the 403 of the room routes for one in a room
// the caller is not in.
class ReadTextMessageJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

protected:
    client_server_protocol::Request* createRequest() override;
};

// GET messages/{id}/comments: one page of the discussion under a message
// ("cursor", "limit", "direction"), as "roomId", "parentMessageId" and
// "messages"; main-thread messages are left out. The reply is written as
// discussionPageJsonText; toJson gives the same members as an object.
class GetCommentsJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

protected:
    client_server_protocol::Request* createRequest() override;
    QJsonObject toJson(const client_server_protocol::Response& response) override;
    JsonResponse toJsonResponse(const client_server_protocol::Response& response) override;
};

// POST messages/{id}/comments: the body's "content" becomes a comment
// under the message, in the message's room (room 0 when there is no such
// message, which the permission check then refuses).
class PostCommentJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

protected:
    client_server_protocol::Request* createRequest() override;
};

} // namespace http_request_processor_impl
