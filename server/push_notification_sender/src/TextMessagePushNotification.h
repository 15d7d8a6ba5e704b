#pragma once

#include "PushNotificationRecord.h"

#include <QByteArray>
#include <QString>

class Engine;
class TextMessage;

// What the push sender needs to tell one mobile session of a new text
// message: the session's client type, device token, signing flag and
// encryption key, the server id, the ids concerned, and a title (the
// author's name) with a short plain-text body. A plain copyable value; the
// default value is null.
class TextMessagePushNotification : public PushNotificationRecord
{
public:
    // Bodies longer than this (in UTF-16 units) are cut before mentions are
    // rendered; a cut never splits a surrogate pair, so a body may end one
    // unit short.
    static constexpr qsizetype MaxBodyLength = 256;

    TextMessagePushNotification() = default;
    TextMessagePushNotification(const ClientType& clientType, const QString& title, const QString& body,
        const QString& deviceToken, qint32 badge, const QByteArray& serverId, qint64 userId, qint64 roomId,
        qint64 textMessageId, bool isClientSignedByProductionCertificate, const QByteArray& encryptionKey);

    // The record for one receiving session: the author's display name
    // ("Unknown User" when he no longer exists) as title, the message text
    // as plain text (HTML and markdown reduced, references decoded), cut to
    // at most MaxBodyLength UTF-16 units and with mentions rendered as user names,
    // or the raw text when the reduction leaves nothing. Main thread only.
    static TextMessagePushNotification build(const ClientType& clientType, Engine* engine,
        const QString& deviceToken, const TextMessage& textMessage, qint64 userId,
        bool isClientSignedByProductionCertificate, const QByteArray& encryptionKey);
    // The body build gives for a message text of the markup type, before
    // mentions are rendered.
    static QString plainBody(const QString& text, qint32 textMarkupType);

    const QString& title() const { return m_title; }
    const QString& body() const { return m_body; }
    qint32 badge() const { return m_badge; }
    // The receiving user.
    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }
    qint64 textMessageId() const { return m_textMessageId; }

    // The token and the key print only their lengths.
    QString toString() const;

private:
    QString m_title;
    QString m_body;
    qint32 m_badge = 0;
    qint64 m_userId = 0;
    qint64 m_roomId = 0;
    qint64 m_textMessageId = 0;
};
