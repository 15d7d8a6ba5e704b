#pragma once

#include "impl/JsonRequestHandler.h"

namespace client_server_protocol {
class RoomsByRoomIdsResponse;
class UserThumbnailsResponse;
} // namespace client_server_protocol

namespace http_request_processor_impl {

// GET server-health: the server's health sample, version and protocol
// range; administrators only (others get the 500 of a refused request).
class GetServerHealthJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

protected:
    client_server_protocol::Request* createRequest() override;
    QJsonObject toJson(const client_server_protocol::Response& response) override;
};

// GET rooms: the caller's rooms as the caller sees them. The chart request
// decides which rooms; the records are read when it answers.
class GetRoomsJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

protected:
    client_server_protocol::Request* createRequest() override;
    QJsonObject toJson(const client_server_protocol::Response& response) override;
};

// GET users: the users the caller shares a room with, the caller included.
class GetUsersJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

protected:
    client_server_protocol::Request* createRequest() override;
    QJsonObject toJson(const client_server_protocol::Response& response) override;
};

// GET status: the caller's user id and session id (hex), at once.
class GetStatusJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

public slots:
    void start() override;
};

// GET users/{id}/avatar.jpg: the user's 64x64 JPEG thumbnail; a user
// without a picture gives 200 with an empty body, a user id that names
// nobody 404.
class GetUserAvatarJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

protected:
    client_server_protocol::Request* createRequest() override;

protected slots:
    void onResponseCreated(client_server_protocol::Response* response) override;

private:
    void replyWithUserAvatar(const client_server_protocol::UserThumbnailsResponse& response);
};

// GET rooms/{id}/avatar.jpg: the thumbnail of the room's member with the
// lowest user id, other than the caller, who has a picture; 404 when there
// is none. A caller who is not in the room (or a room that is not there)
// gets the 403 of the room routes.
class GetRoomAvatarJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

protected:
    client_server_protocol::Request* createRequest() override;

protected slots:
    void onResponseCreated(client_server_protocol::Response* response) override;

private:
    void replyWithRoomAvatar(const client_server_protocol::RoomsByRoomIdsResponse& response);
};

// GET room-permissions/{id}: the caller's effective permissions in the
// room, at once. A caller who is not in the room (or a room that is not
// there) gets the 403 of the room routes.
class GetRoomPermissionsJsonRequestHandler : public JsonRequestHandler
{
    Q_OBJECT

public slots:
    void start() override;
};

} // namespace http_request_processor_impl
