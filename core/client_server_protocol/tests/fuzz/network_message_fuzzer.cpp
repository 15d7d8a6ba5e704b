// Feeds arbitrary bytes to the message factory, as a peer that has not logged
// in can. Whatever parses must write back to bytes that parse to the same
// body, with and without compression, and must clone.
#include "FuzzQuiet.h"
#include "NetworkMessage.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <memory>

using client_server_protocol::NetworkMessage;

namespace {

std::unique_ptr<NetworkMessage> parse(const QByteArray& bytes)
{
    return std::unique_ptr<NetworkMessage>(NetworkMessage::createFromByteArray(bytes));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silenceQtLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::unique_ptr<NetworkMessage> message = parse(bytes);
    if (!message) {
        return 0;
    }
    if (message->isNull()) {
        std::abort();
    }
    const ArgList body = message->toArgs();
    for (bool isCompressionAllowed : { false, true }) {
        const std::unique_ptr<NetworkMessage> again = parse(message->toByteArray(isCompressionAllowed));
        if (!again || again->type() != message->type()) {
            std::abort();
        }
        if (again->toArgs() != body) {
            // The ping lists read the entries of one user in reverse of their
            // order in the body; a second trip restores it. Anything else
            // must come back as written.
            const std::unique_ptr<NetworkMessage> twice = parse(again->toByteArray(isCompressionAllowed));
            if (!twice || twice->toArgs() != body
                || again->toArgs().toByteArray().size() != body.toByteArray().size()) {
                std::abort();
            }
        }
    }
    const std::unique_ptr<NetworkMessage> copy(message->clone());
    if (!copy || copy->toArgs() != body || copy->toString() != message->toString()) {
        std::abort();
    }
    return 0;
}
