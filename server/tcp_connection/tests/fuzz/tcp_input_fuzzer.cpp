// Feeds a connection's input side with whatever a peer can send, cut into
// reads of varying sizes. The frames it yields must not depend on how the
// stream was cut, it must never hold more than one frame's worth of bytes,
// and every payload goes through the message factory as on a socket worker.
#include "FuzzQuiet.h"
#include "NetworkMessage.h"
#include "impl/TcpInputBuffer.h"

#include <QList>

#include <cstdint>
#include <cstdlib>
#include <memory>

using client_server_protocol::NetworkMessage;
using tcp_connection_impl::TcpInputBuffer;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silenceQtLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the read size, the rest is the stream.
    const qsizetype readSize = 1 + data[0] % 64;
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    TcpInputBuffer whole;
    const QList<QByteArray> expected = whole.append(stream);

    TcpInputBuffer chunked;
    QList<QByteArray> payloads;
    for (qsizetype offset = 0; offset < stream.size(); offset += readSize) {
        payloads += chunked.append(stream.mid(offset, readSize));
        if (chunked.size() > TcpInputBuffer::MaxUnframedBytes)
            std::abort();
    }
    if (payloads != expected)
        std::abort();

    for (const QByteArray& payload : payloads)
        std::unique_ptr<NetworkMessage>(NetworkMessage::createFromByteArray(payload));
    return 0;
}
