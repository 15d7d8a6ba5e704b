#pragma once

#include <QByteArray>
#include <QString>

namespace client_server_protocol_impl {

// The compressed form of a message body: the body's length as a 32-bit
// big-endian number, then a zlib stream of the body (what qCompress writes).
// Stateless; safe on any thread.
class MessageBodyCompression
{
public:
    MessageBodyCompression() = delete;

    enum class Status
    {
        Ok,
        Corrupted, // not a whole zlib stream; `data` is empty
        AnnouncedTooBig, // the length header exceeds the limit; nothing inflated
        TooBig // the stream inflates past the limit; inflating stopped there
    };

    struct Result
    {
        Status status = Status::Corrupted;
        // The length the header announces; 0 when the input is too short to
        // hold a header.
        quint32 announcedLength = 0;
        QByteArray data;
        // For Corrupted: what is wrong, for the log.
        QString errorText;
    };

    // zlib's default level; the same bytes as qCompress(body, -1). Keeps one
    // deflate state per calling thread (about 256 KiB) for the thread's life.
    static QByteArray compress(const QByteArray& body);

    // Inflates in a loop whose output never grows beyond `maxLength` bytes,
    // whatever the header announces. Output
    // longer than announced is accepted up to the limit, as qUncompress does;
    // the caller decides about an empty result.
    static Result decompress(const QByteArray& compressed, qint64 maxLength);
};

} // namespace client_server_protocol_impl
