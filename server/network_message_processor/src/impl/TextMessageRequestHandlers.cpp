#include "TextMessageRequestHandlers.h"

#include "AttachmentEngine.h"
#include "CreateTextMessageResponse.h"
#include "Engine.h"
#include "EngineEvents.h"
#include "HalvetServer.h"
#include "TextMessageEngine.h"
#include "TextMessageIdToLastModifiedResponse.h"
#include "TextMessageSummaryChecksumsResponse.h"
#include "TextMessagesInRoomResponse.h"
#include "UpdateTextMessageResponse.h"
#include "UserToRoomRelationEngine.h"
#include "impl/SyncMessageForms.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

// Well under the stall a client notices; a room's checksum takes a few
// milliseconds, so a turn makes several.
qint64 checksumSliceMillis = 20;

// The checksum handlers with rooms left, first come first served: one turn
// works on the first until the slice is spent, whatever the number of
// requests, so a burst of first synchronisations costs each turn one slice.
QList<QPointer<TextMessageSummaryChecksumsRequestHandler>> waitingChecksumHandlers;

// A message's properties as a client sent them: no bytes are the defaults,
// as are bytes that do not parse.
TextMessageProperties propertiesOf(const QByteArray& bytes)
{
    return bytes.isEmpty() ? TextMessageProperties() : TextMessageProperties::fromByteArray(bytes);
}

} // namespace

Response* CreateTextMessageRequestHandler::handle()
{
    TextMessageEngine* textMessages = server()->engine()->textMessageEngine();
    const qint64 parentId = m_request.parentTextMessageId();
    if (parentId > 0) {
        // A comment hangs under a main-thread message of its own room; any
        // other parent is as good as none.
        const TextMessage parent = textMessages->textMessageByTextMessageId(parentId);
        if (parent.isNull() || parent.isInDiscussion() || parent.roomId() != m_request.roomId())
            return new CreateTextMessageResponse(
                m_request.requestId(), ResponseError(Engine::textMessageNotFoundText(parentId)));
    }
    // The engine hands out the id even when it refused to store the message
    // (its reasons are in the log); a client must not be told it exists. A
    // stored message is announced synchronously inside the call, so its
    // announcement is the proof: reading it back from storage would cost the
    // busiest request a query.
    QList<qint64> announcedIds;
    const QMetaObject::Connection watch
        = connect(server()->engine(), &Engine::engineEvent, this, [&announcedIds](const EngineEvent& event) {
              if (event.type() != EngineEvent::TextMessagesCreated)
                  return;
              for (const TextMessage& created :
                  static_cast<const TextMessagesCreatedEngineEvent&>(event).textMessages().textMessages())
                  announcedIds.append(created.textMessageId());
          });
    const qint64 textMessageId
        = textMessages->createTextMessage(userId(), m_request.roomId(), parentId, m_request.textMessageType(),
            m_request.textMarkupType(), m_request.text(), propertiesOf(m_request.properties()));
    disconnect(watch);
    if (!announcedIds.contains(textMessageId))
        return new CreateTextMessageResponse(
            m_request.requestId(), ResponseError(Engine::textMessageNotFoundText(textMessageId)));
    return new CreateTextMessageResponse(m_request.requestId(), textMessageId);
}

Response* UpdateTextMessageRequestHandler::handle()
{
    TextMessageEngine* textMessages = server()->engine()->textMessageEngine();
    const TextMessage stored = textMessages->textMessageByTextMessageId(m_request.textMessageId());
    if (stored.isNull())
        return new UpdateTextMessageResponse(
            m_request.requestId(), ResponseError(Engine::textMessageNotFoundText(m_request.textMessageId())));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Only the members an author edits come from the request; the read marks
    // and reactions stay the stored ones here.
    const TextMessageProperties requested = propertiesOf(m_request.properties());
    TextMessageProperties properties = stored.properties();
    properties.setLastEditedUtcMillis(now);
    properties.setPriority(requested.priority());
    properties.setIssueType(requested.issueType());
    properties.setIssueStatus(requested.issueStatus());
    properties.setIssueAssignees(requested.issueAssignees());
    properties.setDateTimeDuration(requested.dateTimeDuration());
    properties.setRepliedToTextMessageId(requested.repliedToTextMessageId());
    TextMessage updated(stored.textMessageId(), stored.userId(), stored.roomId(),
        stored.parentTextMessageId(), m_request.textMessageType(), m_request.textMarkupType(),
        m_request.text(), properties, stored.createdUtcMillis(), stored.lastModifiedUtcMillis());
    // The edit time and the new last-modified time are one instant.
    updated.markAsModifiedBy(userId(), now);
    textMessages->updateTextMessage(updated);
    return new UpdateTextMessageResponse(m_request.requestId(), stored.textMessageId());
}

Response* DeleteTextMessageRequestHandler::handle()
{
    server()->engine()->textMessageEngine()->deleteTextMessage(m_request.textMessageId());
    return new DeleteTextMessageResponse(m_request.requestId(), ResponseError());
}

Response* SetIssueAssigneesRequestHandler::handle()
{
    TextMessageEngine* textMessages = server()->engine()->textMessageEngine();
    TextMessage textMessage = textMessages->textMessageByTextMessageId(m_request.textMessageId());
    if (textMessage.isNull())
        return new SetIssueAssigneesResponse(
            m_request.requestId(), ResponseError(Engine::textMessageNotFoundText(m_request.textMessageId())));
    textMessage.properties().setIssueAssignees(m_request.issueAssigneesUserIds());
    textMessage.markAsModifiedBy(userId());
    textMessages->updateTextMessage(textMessage);
    return new SetIssueAssigneesResponse(m_request.requestId(), ResponseError());
}

Response* TextMessageIdToLastModifiedRequestHandler::handle()
{
    return new TextMessageIdToLastModifiedResponse(m_request.requestId(), m_request.roomId(),
        m_request.textMessageIdRange(),
        server()->engine()->textMessageEngine()->textMessageIdToLastModifiedMapInRange(
            m_request.roomId(), m_request.textMessageIdRange()));
}

void TextMessageSummaryChecksumsRequestHandler::setSliceMillis(qint64 sliceMillis)
{
    checksumSliceMillis = sliceMillis;
}

void TextMessageSummaryChecksumsRequestHandler::start()
{
    server()->engine()->textMessageEngine()->whenIndexesRebuilt(this, [this] {
        // The same page size as the pages request of the client's next step
        // gives, so both compare like with like.
        m_pageSize
            = client_server_protocol_impl::SyncMessageForms::boundedPageSize(m_request.textMessagesPerPage());
        m_roomIds = server()->engine()->userToRoomRelationEngine()->roomIdsOfUser(userId());
        // Alone, the first slice is made at once: a user of a few rooms, or
        // of rooms whose checksums are cached, is answered in this turn.
        if (waitingChecksumHandlers.isEmpty()) {
            QElapsedTimer slice;
            slice.start();
            if (checksumRoomsWithin(slice)) {
                return;
            }
        }
        waitingChecksumHandlers.append(this);
        if (waitingChecksumHandlers.size() == 1) {
            queueChecksumTurn();
        }
    });
}

void TextMessageSummaryChecksumsRequestHandler::queueChecksumTurn()
{
    // On the application, not on a handler: a handler that goes meanwhile
    // must not take the turns of the others with it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &checksumWaitingHandlers, Qt::QueuedConnection);
}

bool TextMessageSummaryChecksumsRequestHandler::checksumRoomsWithin(const QElapsedTimer& slice)
{
    TextMessageEngine* textMessages = server()->engine()->textMessageEngine();
    while (m_nextRoom < m_roomIds.size()) {
        const qint64 roomId = m_roomIds.at(m_nextRoom++);
        m_checksums.insert(roomId, textMessages->textMessageSummaryChecksum(roomId, m_pageSize));
        if (m_nextRoom < m_roomIds.size() && slice.elapsed() >= checksumSliceMillis) {
            return false;
        }
    }
    finalize(new TextMessageSummaryChecksumsResponse(m_request.requestId(), m_checksums));
    return true;
}

void TextMessageSummaryChecksumsRequestHandler::checksumWaitingHandlers()
{
    QElapsedTimer slice;
    slice.start();
    while (!waitingChecksumHandlers.isEmpty()) {
        const QPointer<TextMessageSummaryChecksumsRequestHandler> handler = waitingChecksumHandlers.first();
        if (handler && !handler->checksumRoomsWithin(slice)) {
            break;
        }
        waitingChecksumHandlers.removeFirst();
        if (slice.elapsed() >= checksumSliceMillis) {
            break;
        }
    }
    if (!waitingChecksumHandlers.isEmpty()) {
        queueChecksumTurn();
    }
}

Response* TextMessagesInRoomRequestHandler::handle()
{
    Engine* engine = server()->engine();
    TextMessageEngine* textMessages = engine->textMessageEngine();
    const qint32 limit = m_request.boundedMaxTextMessagesLimit();
    const TextMessageSet found = m_request.direction() == TextMessagesInRoomRequest::Next
        ? textMessages->nextTextMessagesInThread(
            m_request.roomId(), m_request.parentTextMessageId(), m_request.boundaryTextMessageId(), limit)
        : textMessages->previousTextMessagesInThread(
            m_request.roomId(), m_request.parentTextMessageId(), m_request.boundaryTextMessageId(), limit);
    QList<Attachment> attachments;
    TextMessagesInRoomResponse::CommentCountByMessageId commentCounts;
    const DiscussionChart chart = found.textMessages().isEmpty()
        ? DiscussionChart()
        : textMessages->discussionChart(m_request.roomId());
    for (const TextMessage& textMessage : found) {
        for (const Attachment& attachment :
            engine->attachmentEngine()->attachmentsByTextMessageId(textMessage.textMessageId()))
            attachments.append(attachment);
        commentCounts.insert(textMessage.textMessageId(),
            qint32(chart.discussionTextMessageIds(textMessage.textMessageId()).size()));
    }
    return new TextMessagesInRoomResponse(m_request.requestId(), m_request.roomId(),
        m_request.parentTextMessageId(), found, AttachmentSet(attachments), commentCounts);
}

} // namespace network_message_processor_impl
