/*
 * Sends upload progress for attachments to the members of their rooms, thinned by a map from
 * attachment id to the time of its last event. instance finds or makes the server's one sender as
 * a direct child found by object name, so all callers for one server share that map.
 * onAttachmentChunkAppended checks the new size against the attachment's declared size and decides
 * whether an event is due. sendAttachmentUploadProgressEvent then goes from the attachment to its
 * text message, from there to the room, and sends to that room's connections.
 */
#include "impl/AttachmentUploadProgressEventSender.h"

#include "AttachmentEngine.h"
#include "AttachmentUploadProgressEvent.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "TcpConnectionSelector.h"
#include "TextMessageEngine.h"
#include "green_timer/GreenTimerContext.h"

#include <QDebug>

namespace attachment_file_storage_impl {

AttachmentUploadProgressEventSender* AttachmentUploadProgressEventSender::instance(HalvetServer* server)
{
    // The fixed object name lets each later call find the sender the first call made;
    // FindDirectChildrenOnly keeps deeper descendants of the server from matching.
    const QString objectName
        = QStringLiteral("attachment_file_storage_impl::AttachmentUploadProgressEventSender");
    auto* sender
        = server->findChild<AttachmentUploadProgressEventSender*>(objectName, Qt::FindDirectChildrenOnly);
    if (!sender) {
        sender = new AttachmentUploadProgressEventSender(server);
        sender->setObjectName(objectName);
    }
    return sender;
}

AttachmentUploadProgressEventSender::AttachmentUploadProgressEventSender(HalvetServer* server)
    : QObject(server)
    , m_server(server)
{
}

void AttachmentUploadProgressEventSender::onAttachmentChunkAppended(
    qint64 attachmentId, qint64 numberOfUploadedBytes)
{
    const Attachment attachment
        = m_server->engine()->attachmentEngine()->attachmentByAttachmentId(attachmentId);
    if (attachment.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << attachmentId;
        return;
    }
    // A count past the declared size is logged and dropped without an event.
    if (attachment.fileSize() < numberOfUploadedBytes) {
        qCritical() << "attachment.fileSize() < numberOfUploadedBytes";
        return;
    }
    // The completing chunk is sent even inside the throttle window, and its entry is dropped so
    // that a finished upload leaves nothing in the map.
    if (attachment.fileSize() == numberOfUploadedBytes) {
        sendAttachmentUploadProgressEvent(attachmentId, numberOfUploadedBytes);
        m_lastEventMillis.remove(attachmentId);
        return;
    }
    const qint64 now = GreenTimerContext::current()->now();
    // With ThrottleMillis 500: a chunk at 0 ms sends and stores 0; one at 400 sends nothing; one
    // at 501 sends nothing but the sweep drops the entry (0 + 500 < 501); one at 600 finds no
    // entry, sends and stores 600.
    if (!m_lastEventMillis.contains(attachmentId)) {
        m_lastEventMillis.insert(attachmentId, now);
        sendAttachmentUploadProgressEvent(attachmentId, numberOfUploadedBytes);
    }
    // Every chunk sweeps all entries, so those of abandoned uploads go too.
    m_lastEventMillis.removeIf(
        [now](const QHash<qint64, qint64>::iterator it) { return it.value() + ThrottleMillis < now; });
}

void AttachmentUploadProgressEventSender::sendAttachmentUploadProgressEvent(
    qint64 attachmentId, qint64 numberOfBytesDone)
{
    Engine* engine = m_server->engine();
    const Attachment attachment = engine->attachmentEngine()->attachmentByAttachmentId(attachmentId);
    if (attachment.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << attachmentId;
        return;
    }
    const TextMessage textMessage
        = engine->textMessageEngine()->textMessageByTextMessageId(attachment.textMessageId());
    if (textMessage.isNull()) {
        qCritical() << "TextMessage not found by textMessageId=" << attachment.textMessageId();
        return;
    }
    TcpConnectionSelector(m_server)
        .tcpConnectionsByRoomId(textMessage.roomId())
        .sendToAll(client_server_protocol::AttachmentUploadProgressEvent(attachmentId, numberOfBytesDone));
}

} // namespace attachment_file_storage_impl
