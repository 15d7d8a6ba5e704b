/*
 * Implements the bulk-read handlers. The chart and pages handlers read their data on the main
 * thread, copy it into a QRunnable that runs on the global pool, and connect its done signal to a
 * lambda on the handler. The task object was created on the main thread but emits from a pool
 * thread, so the call is queued back to the handler's thread, where finalize takes the response
 * out of its shared holder. The two remaining handlers read synchronously inside start and call
 * finalize at once.
 */
#include "AsynchronousDataRequestHandlers.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "ExecutionMonitor.h"
#include "HalvetServer.h"
#include "LatestTextMessagesInRoomResponse.h"
#include "TextMessageEngine.h"
#include "TextMessagePagesResponse.h"
#include "TextMessagesInRoomRequest.h"
#include "TextMessagesResponse.h"
#include "UsersToRoomsChartBuilder.h"
#include "UsersToRoomsChartResponse.h"
#include "page_list/EntityPageList.h"

#include <QThreadPool>

#include <algorithm>

namespace network_message_processor_impl {

using namespace client_server_protocol;

CreateUsersToRoomsChartResponseTask::CreateUsersToRoomsChartResponseTask(
    const UsersToRoomsChartRequest& request, const UsersToRoomsChart& chart)
    : m_request(request)
    , m_chart(chart)
{
    // The pool deletes the task once run returns; the handler keeps no pointer to it after start.
    setAutoDelete(true);
}

void CreateUsersToRoomsChartResponseTask::run()
{
    // The holder exists before the monitored body runs, so if the body fails it stays empty and
    // done still carries a null response; finalize with null ends the handler without an answer.
    auto response = std::make_shared<std::unique_ptr<UsersToRoomsChartResponse>>();
    ExecutionMonitor::execute([&] {
        // A client whose copy is current gets the null chart.
        const bool isCurrent = m_chart.checksum() == m_request.slaveChartChecksum();
        // For example, a client whose slaveChartChecksum equals the built chart's checksum gets a
        // default-constructed chart instead of a full copy.
        response->reset(
            new UsersToRoomsChartResponse(m_request.requestId(), isCurrent ? UsersToRoomsChart() : m_chart));
    });
    // After a failure (logged by the monitor) the handler must still end.
    emit done(response);
}

CreateTextMessagePagesResponseTask::CreateTextMessagePagesResponseTask(
    const TextMessagePagesRequest& request, const EntityIdToLastModifiedMap& map)
    : m_request(request)
    , m_map(map)
{
    setAutoDelete(true);
}

void CreateTextMessagePagesResponseTask::run()
{
    // No monitor here; pages are cut by the request's bounded page size from the map copied in at
    // construction.
    emit done(std::make_shared<std::unique_ptr<TextMessagePagesResponse>>(
        new TextMessagePagesResponse(m_request.requestId(), m_request.roomId(),
            EntityPageList(m_map.toEntityPages(m_request.boundedTextMessagesPerPage())))));
}

// The lambda uses the handler as its context, so a queued call that arrives after the handler is
// gone is dropped, and the last holder copy frees the response.
void UsersToRoomsChartRequestHandler::start()
{
    // Reading stays on the main thread, with the engine; hashing does not.
    auto* task = new CreateUsersToRoomsChartResponseTask(
        m_request, UsersToRoomsChartBuilder(userId(), server()->engine()).build());
    // Queued: the task reports from a pool thread.
    connect(task, &CreateUsersToRoomsChartResponseTask::done, this,
        [this](
            const ResponseInTransit<UsersToRoomsChartResponse>& response) { finalize(response->release()); });
    // Started only after connect, so done cannot fire before the lambda is attached.
    QThreadPool::globalInstance()->start(task, 0);
}

void TextMessagePagesRequestHandler::start()
{
    // The task stores its own copy of the map, so the pool thread never touches the engine while
    // the main thread changes it.
    auto* task = new CreateTextMessagePagesResponseTask(m_request,
        server()->engine()->textMessageEngine()->textMessageIdToLastModifiedMap(m_request.roomId()));
    connect(task, &CreateTextMessagePagesResponseTask::done, this,
        [this](
            const ResponseInTransit<TextMessagePagesResponse>& response) { finalize(response->release()); });
    QThreadPool::globalInstance()->start(task, 0);
}

void LatestTextMessagesInRoomRequestHandler::start()
{
    Engine* engine = server()->engine();
    // For example, a requested limit of -3 becomes 0, and one above MaxTextMessagesLimit becomes
    // that bound.
    const qint32 limit
        = std::clamp(m_request.maxTextMessagesLimit(), 0, TextMessagesInRoomRequest::MaxTextMessagesLimit);
    const TextMessageSet found = engine->textMessageEngine()->textMessagesAfterTextMessageId(
        m_request.roomId(), m_request.greaterThanTextMessageId(), limit);
    // Attachments are gathered message by message in the order the set yields them, then wrapped
    // into one set.
    QList<Attachment> attachments;
    for (const TextMessage& textMessage : found) {
        for (const Attachment& attachment :
            engine->attachmentEngine()->attachmentsByTextMessageId(textMessage.textMessageId()))
            attachments.append(attachment);
    }
    // Synchronous despite the asynchronous base: finalize emits and schedules deletion right away.
    finalize(new LatestTextMessagesInRoomResponse(
        m_request.requestId(), m_request.roomId(), found, AttachmentSet(attachments)));
}

void TextMessagesRequestHandler::start()
{
    // The user id goes along with the ids so the engine can leave out messages from rooms the user
    // does not belong to.
    finalize(new TextMessagesResponse(m_request.requestId(),
        server()->engine()->textMessageEngine()->textMessagesByTextMessageIds(
            m_request.textMessageIds(), userId())));
}

} // namespace network_message_processor_impl
