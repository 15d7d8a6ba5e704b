#pragma once

#include "PingScoresRequest.h"
#include "PingTimesRequest.h"
#include "PresenceStatusesRequest.h"
#include "RequestHandlerOf.h"
#include "RoomsByRoomIdsRequest.h"
#include "SearchUserRequest.h"
#include "SetUserPictureRequest.h"
#include "UserPictureRequest.h"
#include "UsersByUserIdsRequest.h"

#include "user/User.h"

#include <QList>

class Engine;

// What clients look up about users and rooms: search, records by ids,
// pictures, presence and connection quality. None of these replies carries
// an error; a request over its id bound is refused with a ServerErrorEvent.
namespace network_message_processor_impl {

// Users handed to a client never carry a password hash, and without the
// personal-details permission the requester sees only his own details.
void sanitizeUsersForRequester(QList<User>& users, qint64 requesterUserId, Engine* engine);

// At most five users whose user name, or else display name, holds the
// phrase (trimmed, any letter case), earliest match first.
class SearchUserRequestHandler : public RequestHandlerOf<client_server_protocol::SearchUserRequest>
{
public:
    static constexpr int kMaxFoundUsers = 5;

    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The existing users among the ids, ascending; unknown ids are left out. At
// most kMaxUserIds ids, so the reply fits one frame.
class UsersByUserIdsRequestHandler : public RequestHandlerOf<client_server_protocol::UsersByUserIdsRequest>
{
public:
    static constexpr qsizetype kMaxUserIds = 5000;

    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The rooms among the ids that the requester belongs to, with all their
// memberships; others are left out without notice. At most kMaxRoomIds ids.
class RoomsByRoomIdsRequestHandler : public RequestHandlerOf<client_server_protocol::RoomsByRoomIdsRequest>
{
public:
    static constexpr qsizetype kMaxRoomIds = 5000;

    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// A user's picture unless the client's copy (by its last-modified time) is
// current, or "not found" when the user has none.
class UserPictureRequestHandler : public RequestHandlerOf<client_server_protocol::UserPictureRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Stores a user's picture as sent, or deletes it when the data is empty.
class SetUserPictureRequestHandler : public RequestHandlerOf<client_server_protocol::SetUserPictureRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The presence of the users the requester may see (everyone for an
// administrator, else his room mates and himself), narrowed to the ids asked
// when any are. Ids of nobody visible are dropped and nothing is kept for
// them; the ids may come in any order. At most kMaxUserIds ids.
class PresenceStatusesRequestHandler
    : public RequestHandlerOf<client_server_protocol::PresenceStatusesRequest>
{
public:
    static constexpr qsizetype kMaxUserIds = 100000;

    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The latest ping round-trip times of every session of the requester's room
// mates, one entry per session.
class PingTimesRequestHandler : public RequestHandlerOf<client_server_protocol::PingTimesRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Latency and jitter of every connected session of the requester's room
// mates, one entry per session.
class PingScoresRequestHandler : public RequestHandlerOf<client_server_protocol::PingScoresRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

} // namespace network_message_processor_impl
