#pragma once

#include "CreateTextMessageRequest.h"
#include "DeleteTextMessageRequest.h"
#include "RequestHandlerOf.h"
#include "SetIssueAssigneesRequest.h"
#include "TextMessageIdToLastModifiedRequest.h"
#include "TextMessageSummaryChecksumsRequest.h"
#include "TextMessagesInRoomRequest.h"
#include "UpdateTextMessageRequest.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>

namespace network_message_processor_impl {

// Posts a message or a comment as the requesting user. The engine's event
// reaches the room's connections (the poster's included) before this
// answer. A comment's parent must exist, be a main-thread message and lie in
// the same room; otherwise the answer is the not-found error of the parent's
// id. A message the engine did not store is answered with the not-found
// error of its id, never with that id as if it existed.
class CreateTextMessageRequestHandler
    : public RequestHandlerOf<client_server_protocol::CreateTextMessageRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Replaces a message's types, text and editable properties (priority, issue
// type, status and assignees, meeting time, reply target); its reactions
// stay, its read marks become the editor's alone. An unknown id: the
// not-found error and id -1.
class UpdateTextMessageRequestHandler
    : public RequestHandlerOf<client_server_protocol::UpdateTextMessageRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Deletes a message (a main-thread message with its comments and
// attachments); answers without an error whatever the engine found.
class DeleteTextMessageRequestHandler
    : public RequestHandlerOf<client_server_protocol::DeleteTextMessageRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// Sets an issue's assignees as given; an unknown id: the not-found error.
class SetIssueAssigneesRequestHandler
    : public RequestHandlerOf<client_server_protocol::SetIssueAssigneesRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// The id-to-last-modified map of a room's messages within an id range.
class TextMessageIdToLastModifiedRequestHandler
    : public RequestHandlerOf<client_server_protocol::TextMessageIdToLastModifiedRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

// One summary checksum per room of the requesting user. Answered once the
// rooms' maps are in memory: after a start without the cache snapshot, when
// their rebuild in the background is done, rather than by a scan of each
// room on the main thread; otherwise at once. The checksums not yet cached
// cost milliseconds per room, so a user of a hundred rooms has them made a
// few rooms per event-loop turn, and what else waits (a ping) is served in
// between.
class TextMessageSummaryChecksumsRequestHandler
    : public RequestHandlerOf<client_server_protocol::TextMessageSummaryChecksumsRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    void start() override;

    // How long one turn may go on making checksums (one room at least).
    // Tests set 0 to have one room per turn.
    static void setSliceMillis(qint64 sliceMillis);

private:
    // Makes the next rooms' checksums until the slice is spent (one room
    // at least); answers after the last and returns true.
    bool checksumRoomsWithin(const QElapsedTimer& slice);
    // One turn's slice over the handlers that wait, then the next turn
    // while any is left. One turn is queued while any waits.
    static void checksumWaitingHandlers();
    static void queueChecksumTurn();

    QList<qint64> m_roomIds;
    qsizetype m_nextRoom = 0;
    qint32 m_pageSize = 0;
    QMap<qint64, QByteArray> m_checksums;
};

// A window of a room's main thread or of one discussion, with the
// messages' attachments and comment counts. The limit is bounded.
class TextMessagesInRoomRequestHandler
    : public RequestHandlerOf<client_server_protocol::TextMessagesInRoomRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;
};

} // namespace network_message_processor_impl
