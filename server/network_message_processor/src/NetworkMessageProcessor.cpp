/*
 * Passes each call on to the implementation object built here with the server and this processor,
 * except the two handler factories, which call the registry's free functions directly. Both
 * factories hand over the implementation's server, so they build the same handlers as the
 * connection path would. The stateless entry answers on its own without touching the
 * implementation.
 */
#include "NetworkMessageProcessor.h"

#include "impl/NetworkMessageProcessorImpl.h"
#include "impl/RequestHandlerRegistry.h"

using network_message_processor_impl::NetworkMessageProcessorImpl;

NetworkMessageProcessor::NetworkMessageProcessor(HalvetServer* server, QObject* parent)
    : QObject(parent)
    , m_impl(new NetworkMessageProcessorImpl(server, this))
{
}

NetworkMessageProcessor::~NetworkMessageProcessor() = default;

HalvetServer* NetworkMessageProcessor::server() const
{
    return m_impl->server();
}

Permission NetworkMessageProcessor::checkPermission(
    const client_server_protocol::NetworkMessage& message, qint64 userId) const
{
    return m_impl->checkPermission(message, userId);
}

RequestHandler* NetworkMessageProcessor::createLoginFreeRequestHandler(
    const client_server_protocol::Request& request) const
{
    // The empty byte array after the server is the missing connection: a handler built here looks
    // up no connection, so refusals reach only the log.
    return network_message_processor_impl::createLoginFreeRequestHandler(
        request, m_impl->server(), QByteArray());
}

RequestHandler* NetworkMessageProcessor::createUserRequestHandler(
    const client_server_protocol::Request& request, qint64 userId, const QByteArray& userSessionId) const
{
    // Same as the login-free factory, plus the user and the session, so the handler's
    // userSession() can find the live session while it lasts.
    return network_message_processor_impl::createUserRequestHandler(
        request, userId, userSessionId, m_impl->server(), QByteArray());
}

void NetworkMessageProcessor::onNetworkMessage(
    const client_server_protocol::NetworkMessage& networkMessage, TcpConnection* connection)
{
    m_impl->onNetworkMessage(networkMessage, connection);
}

RequestResult NetworkMessageProcessor::handleStatelessRequest(const client_server_protocol::Request&, qint64)
{
    // Both arguments are ignored; the empty braces give a null shared response beside the error
    // text.
    return RequestResult { {}, QStringLiteral("Unsupported") };
}
