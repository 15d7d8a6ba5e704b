#pragma once

#include <QByteArray>
#include <QList>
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
// matched. A child of its executor, which it serves; its only state is the
// messages that wait while an account's password is hashed.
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
    void handle(const halvet_server_control_protocol::NetworkMessage& message);
    // Creates the account when no user has the name; otherwise sets the
    // password and the last-modified time when the command is strictly
    // newer than the account. The command's SHA-1 form of the password is
    // stored as a salted text made from it on a worker thread; messages
    // that come meanwhile wait for it. A blank name, an empty hash or one
    // of no known form changes nothing (critical line).
    void createOrUpdateAdminAccount(
        const halvet_server_control_protocol::CreateOrUpdateAdminAccountCommand& command);
    void onAdminPasswordHashed(
        const halvet_server_control_protocol::CreateOrUpdateAdminAccountCommand& command,
        const QString& stored);
    void applyAdminAccount(const halvet_server_control_protocol::CreateOrUpdateAdminAccountCommand& command,
        const QString& stored);

    // Messages kept at most while a hash is made; beyond, they are dropped.
    static constexpr int MaxWaitingMessages = 1000;

    HalvetServerControlExecutorImpl* m_executor;
    bool m_isHashing = false;
    // What came while a hash was being made, in its byte form.
    QList<QByteArray> m_waiting;
};

} // namespace halvet_server_control_executor_impl
