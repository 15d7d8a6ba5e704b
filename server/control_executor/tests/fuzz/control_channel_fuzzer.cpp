// Bytes as the control server could send them: cut into reads, framed back
// together by the connection's frame buffer, and each payload turned into a
// message by the factory. A message that parses writes bytes that parse to
// the same bytes again.
#include "FuzzQuiet.h"
#include "control_protocol/NetworkMessage.h"
#include "impl/FrameInBuffer.h"

#include <QByteArray>

#include <algorithm>
#include <cstdlib>
#include <memory>

using halvet_server_control_executor_impl::FrameInBuffer;
using halvet_server_control_protocol::NetworkMessage;

namespace {

void checkMessage(const QByteArray& payload)
{
    const std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(payload));
    if (!message)
        return;
    if (message->isNull())
        std::abort(); // the factory never hands out a null message
    (void)message->toString();
    const QByteArray written = NetworkMessage::toByteArray(*message);
    const std::unique_ptr<NetworkMessage> again(NetworkMessage::createFromByteArray(written));
    if (!again || NetworkMessage::toByteArray(*again) != written || again->toString() != message->toString())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    // The whole input as one payload.
    checkMessage(input);

    // The input as a stream: the first byte sets the size of the reads.
    if (input.isEmpty())
        return 0;
    const qsizetype readSize = 1 + quint8(input.at(0)) % 64;
    FrameInBuffer buffer;
    QByteArray payload;
    for (qsizetype at = 1; at < input.size(); at += readSize) {
        buffer.append(QByteArrayView(input).sliced(at, std::min(readSize, input.size() - at)));
        while (buffer.takePayload(&payload))
            checkMessage(payload);
        // No frame is at hand: what is kept cannot exceed one frame.
        if (buffer.size() > FrameInBuffer::MaxBytesWithoutFrame)
            std::abort();
    }
    return 0;
}
