#pragma once

// Domain records with every member set, for round trips through message
// bodies.
#include "attachment/Attachment.h"
#include "room/UserToRoomRelation.h"
#include "room/UserToRoomRelationProperties.h"
#include "text_message/TextMessage.h"
#include "user/User.h"

#include <QDate>

inline TextMessage sampleTextMessage(qint64 id, const QString& text = "hello")
{
    TextMessageProperties properties;
    properties.setPriority(TextMessagePriority::High);
    properties.setIssueAssignees({ 3, 8 });
    properties.setRepliedToTextMessageId(id - 1);
    return TextMessage(id, 11, 22, 0, TextMessageType::Issue, TextMarkupType::TextMarkdown, text, properties,
        1000 + id, 2000 + id);
}

inline Attachment sampleAttachment(qint64 id, qint64 textMessageId = 40)
{
    return Attachment(id, textMessageId, 50, AttachmentState::ReadyForDownloadFromServerToClient,
        "report ü.pdf", 123456, QByteArray::fromHex("00ff10"), AttachmentProperties(true), 1000 + id,
        2000 + id);
}

inline User sampleUser(qint64 id, const QString& passwordHash = "5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8")
{
    UserProperties properties;
    properties.setFirstName("Ann");
    properties.setDateOfBirth(QDate(1990, 5, 17));
    properties.setEmailAddress("ann@example.org");
    return User(id, "ann" + QString::number(id), passwordHash, UserStatus::DeletionInProgress, true,
        properties, 3000 + id, 4000 + id);
}

inline UserToRoomRelation sampleRelation(qint64 userId, qint64 roomId, bool isModerator = false)
{
    UserToRoomRelationProperties properties;
    properties.setIsModerator(isModerator);
    properties.setIsPinned(true);
    return UserToRoomRelation(userId, roomId, properties);
}
