#pragma once

#include "LatestTextMessagesInRoomRequest.h"
#include "RequestHandlerOf.h"
#include "TextMessagePagesRequest.h"
#include "TextMessagesRequest.h"
#include "UsersToRoomsChartRequest.h"
#include "chart/UsersToRoomsChart.h"
#include "id_maps/EntityIdToLastModifiedMap.h"

#include <QObject>
#include <QRunnable>

#include <memory>

namespace client_server_protocol {
class TextMessagePagesResponse;
class UsersToRoomsChartResponse;
} // namespace client_server_protocol

namespace network_message_processor_impl {

// A response on its way from a pool thread to its handler: whoever receives
// it takes it out; when nobody does (the handler went before the queued
// call arrived), the last copy frees it.
template <typename ResponseClass> using ResponseInTransit = std::shared_ptr<std::unique_ptr<ResponseClass>>;

// The bulk reads by which clients bring their copies up to date. The chart
// and the pages read their data on the main thread and leave the hashing to
// a task on the shared thread pool; the handler answers when the task
// reports back (queued to the main thread), whether or not the client is
// still there.

// Hashes a user's chart on a pool thread, inside the execution monitor, and
// reports the response: the null chart when the client's checksum matches.
// When the body fails it reports null, so the handler still ends. Deleted
// by the pool after its run.
class CreateUsersToRoomsChartResponseTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    CreateUsersToRoomsChartResponseTask(
        const client_server_protocol::UsersToRoomsChartRequest& request, const UsersToRoomsChart& chart);
    void run() override;

signals:
    // Holds null when no response could be made.
    void done(const ResponseInTransit<client_server_protocol::UsersToRoomsChartResponse>& response);

private:
    const client_server_protocol::UsersToRoomsChartRequest m_request;
    const UsersToRoomsChart m_chart;
};

// Cuts a room's id-to-last-modified map into checksummed pages on a pool
// thread. Deleted by the pool after its run.
class CreateTextMessagePagesResponseTask : public QObject, public QRunnable
{
    Q_OBJECT

public:
    CreateTextMessagePagesResponseTask(
        const client_server_protocol::TextMessagePagesRequest& request, const EntityIdToLastModifiedMap& map);
    void run() override;

signals:
    void done(const ResponseInTransit<client_server_protocol::TextMessagePagesResponse>& response);

private:
    const client_server_protocol::TextMessagePagesRequest m_request;
    const EntityIdToLastModifiedMap m_map;
};

// The requesting user's users-to-rooms chart, or the null chart when the
// client's copy is current.
class UsersToRoomsChartRequestHandler
    : public RequestHandlerOf<client_server_protocol::UsersToRoomsChartRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    void start() override;
};

// A room's messages cut into pages of the (bounded) page size, one checksum
// per page.
class TextMessagePagesRequestHandler
    : public RequestHandlerOf<client_server_protocol::TextMessagePagesRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    void start() override;
};

// The newest messages of a room above an id (at most the bounded limit),
// with their attachments, each once.
class LatestTextMessagesInRoomRequestHandler
    : public RequestHandlerOf<client_server_protocol::LatestTextMessagesInRoomRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    void start() override;
};

// Messages by id, only those in rooms of the requesting user.
class TextMessagesRequestHandler : public RequestHandlerOf<client_server_protocol::TextMessagesRequest>
{
public:
    using RequestHandlerOf::RequestHandlerOf;
    void start() override;
};

} // namespace network_message_processor_impl
