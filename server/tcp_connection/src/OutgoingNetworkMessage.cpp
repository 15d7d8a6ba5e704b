/*
 * Holds one unchanging message and builds its framed bytes only when first asked, once per
 * compression form. Each form has its own once flag, so concurrent callers build the frame a
 * single time and all read the same bytes. frame(true) builds on frame(false) and reuses the plain
 * bytes when compression cannot change them. hasFrame reads the flag that frame sets after
 * storing.
 */
#include "OutgoingNetworkMessage.h"

#include "serialization/DataFrame.h"

#include <atomic>
#include <mutex>

using client_server_protocol::NetworkMessage;

struct OutgoingNetworkMessage::Shared
{
    explicit Shared(std::unique_ptr<const NetworkMessage> m)
        : message(std::move(m))
    {
    }
    std::unique_ptr<const NetworkMessage> message;
    // [0]: without compression, [1]: with. Written once under its flag,
    // read by any thread after the flag says so.
    mutable std::once_flag once[2];
    mutable QByteArray frames[2];
    mutable std::atomic<bool> made[2] = { false, false };
};

OutgoingNetworkMessage::OutgoingNetworkMessage(std::unique_ptr<NetworkMessage> message)
{
    if (message)
        d = std::make_shared<const Shared>(std::move(message));
}

OutgoingNetworkMessage OutgoingNetworkMessage::copyOf(const NetworkMessage& message)
{
    return OutgoingNetworkMessage(std::unique_ptr<NetworkMessage>(message.clone()));
}

const NetworkMessage& OutgoingNetworkMessage::message() const
{
    // Needs a non-null value: d is dereferenced without a check.
    return *d->message;
}

QByteArray OutgoingNetworkMessage::frame(bool compressed) const
{
    // A null value yields an empty array.
    if (!d)
        return QByteArray();
    const int form = compressed ? 1 : 0;
    std::call_once(d->once[form], [&] {
        if (compressed) {
            // Only a compressible message with a long body differs; every
            // other one shares the plain frame.
            const QByteArray plain = frame(false);
            // The body length is the plain frame's size less the header and two more bytes; only a
            // body above the uncompressed limit gets a compressed build.
            const bool mayDiffer = d->message->type().isCompressible()
                && plain.size() - DataFrame::HeaderSize - 2 > NetworkMessage::MaxUncompressedBodySize;
            d->frames[1] = mayDiffer ? DataFrame(d->message->toByteArray(true)).toByteArray() : plain;
        } else {
            d->frames[0] = DataFrame(d->message->toByteArray(false)).toByteArray();
        }
        // The release pairs with the acquire in hasFrame, so a true flag means the stored frame is
        // visible.
        d->made[form].store(true, std::memory_order_release);
    });
    return d->frames[form];
}

bool OutgoingNetworkMessage::hasFrame(bool compressed) const
{
    return d && d->made[compressed ? 1 : 0].load(std::memory_order_acquire);
}
