#include "impl/NetworkMessageProcessor.h"

#include "Engine.h"
#include "UserEngine.h"
#include "control_protocol/CreateOrUpdateAdminAccountCommand.h"
#include "control_protocol/ServerErrorEvent.h"
#include "control_protocol/ServerInitialInfoRequest.h"
#include "control_protocol/ServerInitialInfoResponse.h"
#include "impl/HalvetServerControlExecutorImpl.h"
#include "user/User.h"
#include "user/UserProperties.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>

using namespace halvet_server_control_protocol;

namespace halvet_server_control_executor_impl {

NetworkMessageProcessor::NetworkMessageProcessor(HalvetServerControlExecutorImpl* executor)
    : QObject(executor)
    , m_executor(executor)
{
    // Direct: the message lives only during the executor's emission.
    connect(m_executor, &HalvetServerControlExecutorImpl::incomingMessage, this,
        &NetworkMessageProcessor::onIncomingMessage, Qt::DirectConnection);
}

void NetworkMessageProcessor::onIncomingMessage(const NetworkMessage& message)
{
    // The factory makes the class of each type, so the type tells the class.
    switch (message.type().value()) {
    case NetworkMessage::NetworkMessageType::ServerErrorEvent:
        qWarning() << static_cast<const ServerErrorEvent&>(message).explanation();
        return;
    case NetworkMessage::NetworkMessageType::PingResponse:
        return;
    case NetworkMessage::NetworkMessageType::ServerInitialInfoRequest:
        answerServerInitialInfoRequest(static_cast<const ServerInitialInfoRequest&>(message));
        return;
    case NetworkMessage::NetworkMessageType::CreateOrUpdateAdminAccountCommand:
        createOrUpdateAdminAccount(static_cast<const CreateOrUpdateAdminAccountCommand&>(message));
        return;
    default:
        qCritical().noquote() << QStringLiteral("Unexpected NetworkMessageType: ")
                + QString::number(message.type().toInt());
        return;
    }
}

void NetworkMessageProcessor::answerServerInitialInfoRequest(const ServerInitialInfoRequest& request)
{
    const HostPort& listen = m_executor->listenHostPort();
    m_executor->sendMessageToServer(ServerInitialInfoResponse(request.requestId(),
        QCoreApplication::applicationPid(), QDir::currentPath(), listen.host(), listen.port()));
}

void NetworkMessageProcessor::createOrUpdateAdminAccount(const CreateOrUpdateAdminAccountCommand& command)
{
    if (command.userName().trimmed().isEmpty() || command.passwordHash().isEmpty()) {
        qCritical() << "Admin account command without a user name or a password hash ignored:"
                    << command.toString();
        return;
    }
    UserEngine* userEngine = m_executor->engine()->userEngine();
    const User user = userEngine->userByUserName(command.userName());
    if (user.isNull()) {
        UserProperties properties;
        properties.setNickname(QStringLiteral("Administrator"));
        const qint64 nowUtcMillis = QDateTime::currentMSecsSinceEpoch();
        const qint64 userId = userEngine->nextUserId();
        userEngine->createUser(User(userId, command.userName(), command.passwordHash(), UserStatus::Active,
            true, properties, nowUtcMillis, nowUtcMillis));
        // The engine refuses quietly (with its own line): say "created" only
        // for an account that exists.
        if (userEngine->userById(userId).isNull()) {
            qCritical() << "Admin account not created:" << command.toString();
            return;
        }
        qInfo() << "Admin account created: User name: admin";
        return;
    }
    if (command.lastModifiedUtcMillis() > user.lastModifiedUtcMillis()) {
        userEngine->updateUser(User(user.userId(), user.userName(), command.passwordHash(), user.status(),
            user.isAdmin(), user.properties(), user.createdUtcMillis(), command.lastModifiedUtcMillis()));
    }
}

} // namespace halvet_server_control_executor_impl
