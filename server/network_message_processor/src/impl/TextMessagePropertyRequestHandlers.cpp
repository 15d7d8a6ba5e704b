/*
 * Changes one property of a stored text message per request. Five handlers share
 * changeTextMessage: it looks the message up by id, lets a lambda edit the local object, marks it
 * as modified by the requester and stores it through the engine. The reaction handler does its own
 * lookup and store, and only stamps the last-modified time instead of marking the message as
 * modified. Every handler returns a new response that carries the request id and an error, which
 * is empty on success.
 */
#include "TextMessagePropertyRequestHandlers.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "TextMessageEngine.h"

#include <QDateTime>

#include <functional>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

// The shape the five property changes share: read the message, change it,
// mark it as modified by the requester (read by him alone, now; also when
// nothing changed) and store it. The error is empty on success.
ResponseError changeTextMessage(HalvetServer* server, qint64 textMessageId, qint64 requesterUserId,
    const std::function<void(TextMessage&)>& change)
{
    TextMessageEngine* textMessages = server->engine()->textMessageEngine();
    // The lambda edits this local object; only updateTextMessage puts the edit into storage.
    TextMessage textMessage = textMessages->textMessageByTextMessageId(textMessageId);
    if (textMessage.isNull())
        return ResponseError(
            QStringLiteral("TextMessage not found by textMessageId=") + QString::number(textMessageId));
    // The change runs before the modified mark, so the stored message carries both.
    change(textMessage);
    textMessage.markAsModifiedBy(requesterUserId);
    textMessages->updateTextMessage(textMessage);
    return ResponseError();
}

} // namespace

Response* SetTextMessageTypeRequestHandler::handle()
{
    // The type and the requester are captured by reference; that is sound because
    // changeTextMessage calls the lambda before handle returns.
    const TextMessageType type = m_request.textMessageType();
    const qint64 requesterUserId = userId();
    return new SetTextMessageTypeResponse(m_request.requestId(),
        changeTextMessage(
            server(), m_request.textMessageId(), requesterUserId, [&](TextMessage& textMessage) {
                textMessage.setTextMessageType(type);
                // An issue's assignees are replaced by a list holding only the requester. A
                // meeting starts at the current time and lasts kMeetingDurationMillis. Any other
                // type touches neither property.
                if (type == TextMessageType::Issue)
                    textMessage.properties().setIssueAssignees({ requesterUserId });
                else if (type == TextMessageType::Meeting)
                    textMessage.properties().setDateTimeDuration(
                        DateTimeDuration(QDateTime::currentMSecsSinceEpoch(), kMeetingDurationMillis));
            }));
}

Response* SetMeetingDateTimeDurationRequestHandler::handle()
{
    return new SetMeetingDateTimeDurationResponse(m_request.requestId(),
        changeTextMessage(server(), m_request.textMessageId(), userId(), [this](TextMessage& textMessage) {
            textMessage.properties().setDateTimeDuration(m_request.meetingDateTimeDuration());
        }));
}

Response* SetIssueTypeRequestHandler::handle()
{
    return new SetIssueTypeResponse(m_request.requestId(),
        changeTextMessage(server(), m_request.textMessageId(), userId(), [this](TextMessage& textMessage) {
            textMessage.properties().setIssueType(m_request.issueType());
        }));
}

Response* SetIssueStatusRequestHandler::handle()
{
    return new SetIssueStatusResponse(m_request.requestId(),
        changeTextMessage(server(), m_request.textMessageId(), userId(), [this](TextMessage& textMessage) {
            textMessage.properties().setIssueStatus(m_request.issueStatus());
        }));
}

Response* SetTextMessagePriorityRequestHandler::handle()
{
    return new SetTextMessagePriorityResponse(m_request.requestId(),
        changeTextMessage(server(), m_request.textMessageId(), userId(), [this](TextMessage& textMessage) {
            textMessage.properties().setPriority(m_request.textMessagePriority());
        }));
}

Response* SetTextMessageUserReactionRequestHandler::handle()
{
    TextMessageEngine* textMessages = server()->engine()->textMessageEngine();
    TextMessage textMessage = textMessages->textMessageByTextMessageId(m_request.textMessageId());
    // The not-found text comes from Engine::textMessageNotFoundText here, not from the shared
    // helper's text.
    if (textMessage.isNull()) {
        return new SetTextMessageUserReactionResponse(
            m_request.requestId(), ResponseError(Engine::textMessageNotFoundText(m_request.textMessageId())));
    }
    // The whole reaction set is read out, only the requester's entry is changed, and the set is
    // written back, so other users' reactions are kept.
    TextMessageUserReactions reactions = textMessage.properties().textMessageUserReactions();
    reactions.setUserReaction(userId(), m_request.reactionUnicodeText());
    textMessage.properties().setTextMessageUserReactions(reactions);
    // Only the last-modified time is stamped; markAsModifiedBy is not called.
    textMessage.setLastModifiedUtcMillis(QDateTime::currentMSecsSinceEpoch());
    textMessages->updateTextMessage(textMessage);
    return new SetTextMessageUserReactionResponse(m_request.requestId(), ResponseError());
}

} // namespace network_message_processor_impl
