#pragma once

#include <QHash>
#include <QObject>

class HalvetServer;

namespace attachment_file_storage_impl {

// Tells the members of an attachment's room how many bytes of an upload the
// server holds: for the first chunk, then for the first chunk handled after
// the attachment's entry expired (an entry expires when any chunk is
// handled more than ThrottleMillis after it was made), and always for the
// chunk that completes the file. Times come from the main thread's
// GreenTimer clock (monotonic; replaceable in tests). A child of the
// server; main thread only.
class AttachmentUploadProgressEventSender : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 ThrottleMillis = 500;

    // The server's sender: its direct child named
    // "attachment_file_storage_impl::AttachmentUploadProgressEventSender",
    // made on the first call.
    static AttachmentUploadProgressEventSender* instance(HalvetServer* server);

    // After every chunk written, with the file's new size.
    void onAttachmentChunkAppended(qint64 attachmentId, qint64 numberOfUploadedBytes);
    // One AttachmentUploadProgressEvent to the connections of the members of
    // the room of the attachment's text message.
    void sendAttachmentUploadProgressEvent(qint64 attachmentId, qint64 numberOfBytesDone);

private:
    explicit AttachmentUploadProgressEventSender(HalvetServer* server);

    HalvetServer* m_server;
    // Attachment id to when its last event went out.
    QHash<qint64, qint64> m_lastEventMillis;
};

} // namespace attachment_file_storage_impl
