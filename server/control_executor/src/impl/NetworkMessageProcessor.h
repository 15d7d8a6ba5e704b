#pragma once

#include <QObject>

namespace halvet_server_control_protocol {
class CreateOrUpdateAdminAccountCommand;
class NetworkMessage;
class ServerInitialInfoRequest;
} // namespace halvet_server_control_protocol

namespace halvet_server_control_executor_impl {

class HalvetServerControlExecutorImpl;

// Carries out each message the control server sends: logs its errors,
// answers its requests for the server's process information and creates or
// updates the administrator account it names. Answers to pings are not
// matched. A child of its executor, which it serves; no state of its own.
class NetworkMessageProcessor : public QObject
{
    Q_OBJECT
public:
    // Connects itself to the executor's incomingMessage.
    explicit NetworkMessageProcessor(HalvetServerControlExecutorImpl* executor);

public slots:
    void onIncomingMessage(const halvet_server_control_protocol::NetworkMessage& message);

private:
    void answerServerInitialInfoRequest(
        const halvet_server_control_protocol::ServerInitialInfoRequest& request);
    // Creates the account when no user has the name; otherwise sets the hash
    // and the last-modified time when the command is strictly newer than the
    // account. A blank name or an empty hash changes nothing (critical line).
    void createOrUpdateAdminAccount(
        const halvet_server_control_protocol::CreateOrUpdateAdminAccountCommand& command);

    HalvetServerControlExecutorImpl* m_executor;
};

} // namespace halvet_server_control_executor_impl
