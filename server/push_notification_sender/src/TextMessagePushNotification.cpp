/*
 * Builds the record telling one mobile session of a new text message, reducing the message text to
 * a short plain body. build looks up the author for the title and runs plainBody on the text for
 * its markup type. It then resolves mentions in that result and takes the server id from the
 * engine. plainBody picks a reduction per markup type, falls back to the raw text when the
 * reduction yields nothing, and cuts the result to MaxBodyLength. toString goes through the base's
 * describe.
 */
#include "TextMessagePushNotification.h"

#include "Engine.h"
#include "HtmlUtil.h"
#include "ServerPropertyEngine.h"
#include "TextMessageMentionResolver.h"
#include "UserEngine.h"
#include "enums/TextMarkupType.h"
#include "misc/MarkdownUtil.h"
#include "prime/ToStringBuilder.h"
#include "text_message/TextMessage.h"

TextMessagePushNotification::TextMessagePushNotification(const ClientType& clientType, const QString& title,
    const QString& body, const QString& deviceToken, qint32 badge, const QByteArray& serverId, qint64 userId,
    qint64 roomId, qint64 textMessageId, bool isClientSignedByProductionCertificate,
    const QByteArray& encryptionKey)
    : PushNotificationRecord(
        clientType, deviceToken, serverId, isClientSignedByProductionCertificate, encryptionKey)
    , m_title(title)
    , m_body(body)
    , m_badge(badge)
    , m_userId(userId)
    , m_roomId(roomId)
    , m_textMessageId(textMessageId)
{
}

QString TextMessagePushNotification::plainBody(const QString& text, qint32 textMarkupType)
{
    QString body;
    // Plain, code and LaTeX texts pass unchanged. HTML loses its tags and has its references
    // decoded, and markdown is first turned into HTML and then reduced the same way. An unknown
    // markup type leaves the body empty, so the fallback below sends the raw text.
    switch (textMarkupType) {
    case TextMarkupType::TextPlain:
    case TextMarkupType::TextCode:
    case TextMarkupType::TextLatex:
        body = text;
        break;
    case TextMarkupType::TextHtml:
        body = HtmlUtil::toPlainText(text, HtmlUtil::DecodeCharacterReferences);
        break;
    case TextMarkupType::TextMarkdown:
        body = HtmlUtil::toPlainText(markdownToHtml(text), HtmlUtil::DecodeCharacterReferences);
        break;
    default:
        break;
    }
    // Example: an HTML text made only of tags, such as "<br>", reduces to nothing, so the raw
    // "<br>" becomes the body.
    if (body.isEmpty())
        body = text;
    // Nothing marks the cut. A cut between the two halves of a surrogate
    // pair would leave half a character, which no encoder can send: the cut
    // moves before the pair.
    if (body.size() > MaxBodyLength) {
        // Example with MaxBodyLength 256: if index 255 holds a high surrogate and index 256 its
        // low half, length drops to 255 and the pair is dropped whole. at(length) is in range
        // because the body is longer than MaxBodyLength.
        qsizetype length = MaxBodyLength;
        if (body.at(length - 1).isHighSurrogate() && body.at(length).isLowSurrogate())
            --length;
        body.truncate(length);
    }
    return body;
}

TextMessagePushNotification TextMessagePushNotification::build(const ClientType& clientType, Engine* engine,
    const QString& deviceToken, const TextMessage& textMessage, qint64 userId,
    bool isClientSignedByProductionCertificate, const QByteArray& encryptionKey)
{
    const User author = engine->userEngine()->userById(textMessage.userId());
    const QString title = author.isNull() ? QStringLiteral("Unknown User") : author.displayName();
    // Mentions are rendered after the cut, so a name is never cut in two;
    // a mention the cut broke stays as it was.
    const QString body = TextMessageMentionResolver(engine).resolveMentions(
        plainBody(textMessage.text(), textMessage.textMarkupType().toInt()));
    // The badge is passed as 0 here. userId is the receiving user, while the title comes from the
    // author's id in the message.
    return TextMessagePushNotification(clientType, title, body, deviceToken, 0,
        engine->serverPropertyEngine()->halvetServerId(), userId, textMessage.roomId(),
        textMessage.textMessageId(), isClientSignedByProductionCertificate, encryptionKey);
}

QString TextMessagePushNotification::toString() const
{
    return describe(QStringLiteral("TextMessagePushNotification"), [this](ToStringBuilder& builder) {
        builder.add(QStringLiteral("m_title"), m_title);
        builder.add(QStringLiteral("m_body"), m_body);
        builder.add(QStringLiteral("m_badge"), m_badge);
        builder.add(QStringLiteral("m_userId"), m_userId);
        builder.add(QStringLiteral("m_roomId"), m_roomId);
        builder.add(QStringLiteral("m_textMessageId"), m_textMessageId);
    });
}
