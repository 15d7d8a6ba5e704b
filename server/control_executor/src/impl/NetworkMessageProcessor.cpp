#include "impl/NetworkMessageProcessor.h"

#include "Engine.h"
#include "UserEngine.h"
#include "control_protocol/CreateOrUpdateAdminAccountCommand.h"
#include "control_protocol/ServerErrorEvent.h"
#include "control_protocol/ServerInitialInfoRequest.h"
#include "control_protocol/ServerInitialInfoResponse.h"
#include "impl/HalvetServerControlExecutorImpl.h"
#include "user/PasswordHash.h"
#include "user/User.h"
#include "user/UserProperties.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <memory>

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
    // While an account's password is being hashed, what comes after it
    // waits, so that messages are still carried out in their order.
    if (m_isHashing) {
        if (m_waiting.size() >= MaxWaitingMessages) {
            qCritical() << "Control message dropped: too many wait behind a password hash";
            return;
        }
        m_waiting.append(NetworkMessage::toByteArray(message));
        return;
    }
    handle(message);
}

void NetworkMessageProcessor::handle(const NetworkMessage& message)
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
    // The command carries the password's SHA-1 form; it is stored salted.
    // A salted text (from a control server that makes them) is stored as
    // it is.
    if (PasswordHash::isSalted(command.passwordHash())) {
        applyAdminAccount(command, command.passwordHash());
        return;
    }
    const QString sha1Hex = command.passwordHash().toLower();
    if (!PasswordHash::isSha1Hex(sha1Hex)) {
        qCritical() << "Admin account command with a password hash of unknown form ignored:"
                    << command.toString();
        return;
    }
    // Hashed on a worker of the shared pool: the main thread serves the
    // clients meanwhile. The answer comes back through the application
    // object, which outlives the pool's jobs, and reaches this processor
    // only if it still exists.
    m_isHashing = true;
    const QPointer<NetworkMessageProcessor> guard(this);
    QThreadPool::globalInstance()->start([guard, command, sha1Hex, owner = thread()] {
        Q_ASSERT(QThread::currentThread() != owner);
        Q_UNUSED(owner);
        const QString stored = PasswordHash::makeFromSha1Hex(sha1Hex);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, command, stored] {
                if (guard)
                    guard->onAdminPasswordHashed(command, stored);
            },
            Qt::QueuedConnection);
    });
}

void NetworkMessageProcessor::onAdminPasswordHashed(
    const CreateOrUpdateAdminAccountCommand& command, const QString& stored)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_isHashing = false;
    if (stored.isEmpty())
        qCritical() << "Admin account command not carried out: the password could not be hashed";
    else
        applyAdminAccount(command, stored);
    // What waited, in order, until the next hash makes the rest wait again.
    while (!m_isHashing && !m_waiting.isEmpty()) {
        const std::unique_ptr<NetworkMessage> message(
            NetworkMessage::createFromByteArray(m_waiting.takeFirst()));
        if (message)
            handle(*message);
    }
}

void NetworkMessageProcessor::applyAdminAccount(
    const CreateOrUpdateAdminAccountCommand& command, const QString& stored)
{
    UserEngine* userEngine = m_executor->engine()->userEngine();
    const User user = userEngine->userByUserName(command.userName());
    if (user.isNull()) {
        UserProperties properties;
        properties.setNickname(QStringLiteral("Administrator"));
        const qint64 nowUtcMillis = QDateTime::currentMSecsSinceEpoch();
        const qint64 userId = userEngine->nextUserId();
        userEngine->createUser(User(userId, command.userName(), stored, UserStatus::Active, true, properties,
            nowUtcMillis, nowUtcMillis));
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
        userEngine->updateUser(User(user.userId(), user.userName(), stored, user.status(), user.isAdmin(),
            user.properties(), user.createdUtcMillis(), command.lastModifiedUtcMillis()));
    }
}

} // namespace halvet_server_control_executor_impl
