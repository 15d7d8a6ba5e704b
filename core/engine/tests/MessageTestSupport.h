#pragma once

// Set-up shared by the text message, attachment and attachment task engine
// tests: messages and attachments written straight into storage (announced
// to no one, and unchecked, so stored data the engine itself would refuse
// can be made), and a digest of each event that shows the ids the events'
// own text forms leave out.
#include "AttachmentDao.h"
#include "EngineTestSupport.h"
#include "TextMessageDao.h"

#include <QStringList>

namespace engine_test {

inline QString idsText(const QList<qint64>& ids)
{
    QStringList texts;
    for (const qint64 id : ids) {
        texts.append(QString::number(id));
    }
    return "{" + texts.join(',') + "}";
}

inline QString idsText(const TextMessageSet& textMessages)
{
    QList<qint64> ids;
    for (const TextMessage& textMessage : textMessages) {
        ids.append(textMessage.textMessageId());
    }
    return idsText(ids);
}

// "message deleted 5", "attachment deleted 7 of 5", "created {3,4} new",
// "updated {3} was {3}", "read times of 100 messages", ...; other events by
// their type name.
inline QString eventDigest(const EngineEvent& event)
{
    switch (event.type()) {
    case EngineEvent::TextMessagesCreated: {
        const auto& e = static_cast<const TextMessagesCreatedEngineEvent&>(event);
        return "created " + idsText(e.textMessages()) + (e.isNewlyCreated() ? " new" : "");
    }
    case EngineEvent::TextMessagesUpdated: {
        const auto& e = static_cast<const TextMessagesUpdatedEngineEvent&>(event);
        return "updated " + idsText(e.textMessages()) + " was " + idsText(e.oldTextMessages());
    }
    case EngineEvent::TextMessageDeleted:
        return "message deleted "
            + QString::number(static_cast<const TextMessageDeletedEngineEvent&>(event)
                                  .deletedTextMessage()
                                  .textMessageId());
    case EngineEvent::AttachmentCreated:
        return "attachment created "
            + QString::number(
                static_cast<const AttachmentCreatedEngineEvent&>(event).attachment().attachmentId());
    case EngineEvent::AttachmentUpdated:
        return "attachment updated "
            + QString::number(
                static_cast<const AttachmentUpdatedEngineEvent&>(event).attachment().attachmentId());
    case EngineEvent::AttachmentDeleted: {
        const auto& e = static_cast<const AttachmentDeletedEngineEvent&>(event);
        return "attachment deleted " + QString::number(e.attachmentId()) + " of "
            + QString::number(e.textMessageId());
    }
    case EngineEvent::LocalDataItemCreated:
        return "read times of "
            + QString::number(static_cast<const LocalDataItemCreatedEngineEvent&>(event)
                                  .localDataItem()
                                  .dataAsTextMessagesReadTimestamps()
                                  .size())
            + " messages";
    case EngineEvent::TextMessagesMarkedAsRead:
        return "marked as read by "
            + QString::number(static_cast<const TextMessagesMarkedAsReadEngineEvent&>(event).userId());
    default:
        return EngineEvent::typeName(event.type());
    }
}

inline TextMessage message(qint64 textMessageId, qint64 userId, qint64 roomId, qint64 parentTextMessageId = 0,
    const QString& text = QStringLiteral("text"), qint64 lastModifiedUtcMillis = 2000)
{
    return TextMessage(textMessageId, userId, roomId, parentTextMessageId, TextMessageType::Regular,
        TextMarkupType::TextPlain, text, TextMessageProperties(), 1000, lastModifiedUtcMillis);
}

inline Attachment attachment(qint64 attachmentId, qint64 textMessageId, qint64 roomId, qint64 fileSize = 10,
    AttachmentState state = AttachmentState::ReadyForDownloadFromServerToClient)
{
    return Attachment(attachmentId, textMessageId, roomId, state, QStringLiteral("f%1.bin").arg(attachmentId),
        fileSize, QByteArray("sum"), AttachmentProperties(), 1000, 2000);
}

// An engine fixture that also records each event's digest.
class MessageFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        followDigests();
    }
    // Called again after each reopen, which makes a new recorder.
    void followDigests()
    {
        m_digests.clear();
        recorder().onEvent = [this](const EngineEvent& event) { m_digests.append(eventDigest(event)); };
    }
    void reopenEmpty()
    {
        openEmpty();
        followDigests();
    }

    QStringList takeDigests()
    {
        const QStringList digests = m_digests;
        m_digests.clear();
        recorder().clear();
        return digests;
    }

    void addMessage(const TextMessage& textMessage)
    {
        storage()->textMessageDao()->insertTextMessage(textMessage);
    }
    void addMessage(qint64 textMessageId, qint64 userId, qint64 roomId, qint64 parentTextMessageId = 0)
    {
        addMessage(message(textMessageId, userId, roomId, parentTextMessageId));
    }
    // An attachment of a stored message, in its room.
    void addAttachment(qint64 attachmentId, qint64 textMessageId, qint64 fileSize = 10)
    {
        const TextMessage textMessage
            = storage()->textMessageDao()->textMessageByTextMessageId(textMessageId);
        ASSERT_FALSE(textMessage.isNull()) << textMessageId;
        storage()->attachmentDao()->insertAttachment(
            attachment(attachmentId, textMessageId, textMessage.roomId(), fileSize));
    }
    TextMessage storedMessage(qint64 textMessageId)
    {
        return storage()->textMessageDao()->textMessageByTextMessageId(textMessageId);
    }
    Attachment storedAttachment(qint64 attachmentId)
    {
        return storage()->attachmentDao()->selectAttachmentByAttachmentId(attachmentId);
    }

    QStringList m_digests;
};

} // namespace engine_test
