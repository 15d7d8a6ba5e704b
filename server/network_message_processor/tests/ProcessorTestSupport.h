#pragma once

// A server without a listener, its message processor, and clients on
// loopback socket pairs whose messages go straight into the processor, as the
// connection layer delivers them.
#include "NetworkMessageProcessor.h"
#include "ServerErrorEvent.h"
#include "SessionTestSupport.h"
#include "TcpPingRequest.h"
#include "TcpPingResponse.h"
#include "impl/NetworkMessageClasses.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace processor_test {

using Messages = std::vector<std::unique_ptr<client_server_protocol::NetworkMessage>>;

// A null message of every type that has a class.
inline Messages everyMessageType()
{
    using namespace client_server_protocol;
    Messages messages;
#define HALVET_TEST_NULL_MESSAGE(id, name, kind, body, error)                                                \
    if constexpr (!std::is_void_v<NetworkMessageClass<NetworkMessageType::name>::Class>) {                   \
        messages.push_back(std::make_unique<NetworkMessageClass<NetworkMessageType::name>::Class>());        \
    }
    HALVET_NETWORK_MESSAGE_TYPES(HALVET_TEST_NULL_MESSAGE)
#undef HALVET_TEST_NULL_MESSAGE
    return messages;
}

class ProcessorFixture : public session_test::SessionServerFixture
{
protected:
    void SetUp() override
    {
        SessionServerFixture::SetUp();
        startServer();
        m_processor = new NetworkMessageProcessor(m_server.get(), m_server.get());
    }

    void deliver(session_test::Client& client, const client_server_protocol::NetworkMessage& message)
    {
        m_processor->onNetworkMessage(message, client.connection);
    }

    // Everything the client receives until the answer to a marker ping sent
    // after the messages already delivered (which it leaves out). Replies of
    // later event-loop turns (a login) are not waited for.
    Messages repliesSoFar(session_test::Client& client)
    {
        const qint32 markerId = --m_markerId;
        deliver(client, client_server_protocol::TcpPingRequest(markerId, 1, 0));
        Messages replies;
        for (;;) {
            std::unique_ptr<client_server_protocol::NetworkMessage> message = client.next();
            if (!message) {
                ADD_FAILURE() << "no answer to the marker ping";
                return replies;
            }
            if (message->type() == client_server_protocol::NetworkMessageType::TcpPingResponse
                && static_cast<const client_server_protocol::TcpPingResponse&>(*message).requestId()
                    == markerId)
                return replies;
            // What the session-info watcher and the presence manager tell,
            // and the data-sync notices of earlier changes, come when they
            // will; they are no answers.
            if (isBackgroundEvent(*message))
                continue;
            replies.push_back(std::move(message));
        }
    }

    static bool isBackgroundEvent(const client_server_protocol::NetworkMessage& message)
    {
        using client_server_protocol::NetworkMessageType;
        return message.type() == NetworkMessageType::UserSessionCreatedEvent
            || message.type() == NetworkMessageType::UserSessionInfoUpdatedEvent
            || message.type() == NetworkMessageType::UserSessionDeletedEvent
            || message.type() == NetworkMessageType::PresenceStatusChangedEvent
            || message.type() == NetworkMessageType::DataSyncRequiredEvent;
    }

    // The next message besides the background events, of the type given; null
    // after a failure otherwise.
    template <typename MessageClass> std::unique_ptr<MessageClass> nextAs(session_test::Client& client)
    {
        std::unique_ptr<client_server_protocol::NetworkMessage> message = client.next();
        while (message && isBackgroundEvent(*message))
            message = client.next();
        if (!message || message->type() != MessageClass().type()) {
            ADD_FAILURE() << "expected " << MessageClass().type().name().toStdString() << ", got "
                          << (message ? message->toString().toStdString() : std::string("nothing"));
            return nullptr;
        }
        return std::unique_ptr<MessageClass>(static_cast<MessageClass*>(message.release()));
    }

    static QString explanationOf(const client_server_protocol::NetworkMessage& message)
    {
        return message.type() == client_server_protocol::NetworkMessageType::ServerErrorEvent
            ? static_cast<const client_server_protocol::ServerErrorEvent&>(message).explanation()
            : QString();
    }

    NetworkMessageProcessor* m_processor = nullptr;
    qint32 m_markerId = -1000;
};

} // namespace processor_test
