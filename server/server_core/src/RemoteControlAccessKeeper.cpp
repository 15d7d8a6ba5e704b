#include "RemoteControlAccessKeeper.h"

#include "HalvetServer.h"
#include "RemoteControlEnabledEvent.h"
#include "TcpConnectionSelector.h"
#include "UserSession.h"
#include "UserSessionPool.h"

#include <QMetaObject>
#include <QSet>

#include <algorithm>

// The keepers of one session pool that grant something. A new session
// concerns only them, so the pool's signal reaches them through this one
// connection: a connection per keeper, that is per session, would make every
// sign-in call as many slots as there are sessions. A child of the pool,
// found by its name.
class RemoteControlAccessKeeper::GrantingKeepers : public QObject
{
public:
    static GrantingKeepers* of(UserSessionPool* pool)
    {
        static const QString name = QStringLiteral("RemoteControlAccessKeeper::GrantingKeepers");
        if (auto* found = pool->findChild<GrantingKeepers*>(name, Qt::FindDirectChildrenOnly))
            return found;
        auto* keepers = new GrantingKeepers(pool);
        keepers->setObjectName(name);
        return keepers;
    }

    void add(RemoteControlAccessKeeper* keeper) { m_keepers.insert(keeper); }
    void remove(RemoteControlAccessKeeper* keeper) { m_keepers.remove(keeper); }

private:
    explicit GrantingKeepers(UserSessionPool* pool)
        : QObject(pool)
    {
        connect(pool, &UserSessionPool::userSessionCreated, this, [this](UserSession* session) {
            // A copy: a keeper may end with what it sets off.
            const QSet<RemoteControlAccessKeeper*> keepers = m_keepers;
            for (RemoteControlAccessKeeper* keeper : keepers) {
                if (m_keepers.contains(keeper))
                    keeper->onUserSessionCreated(session);
            }
        });
    }

    QSet<RemoteControlAccessKeeper*> m_keepers;
};

RemoteControlAccessKeeper::RemoteControlAccessKeeper(
    HalvetServer* server, const QByteArray& ownerUserSessionId)
    : m_server(server)
    , m_ownerUserSessionId(ownerUserSessionId)
{
}

RemoteControlAccessKeeper::~RemoteControlAccessKeeper()
{
    if (m_granting)
        m_granting->remove(this);
}

void RemoteControlAccessKeeper::updateGranting()
{
    if (m_enabledUserIdsByRoomId.isEmpty()) {
        if (m_granting)
            m_granting->remove(this);
        m_granting = nullptr;
        return;
    }
    if (m_granting)
        return;
    UserSessionPool* pool = m_server ? m_server->userSessionPool() : nullptr;
    if (!pool)
        return;
    m_granting = GrantingKeepers::of(pool);
    m_granting->add(this);
}

void RemoteControlAccessKeeper::setRemoteControlEnabled(qint64 roomId, const QList<qint64>& enabledUserIds)
{
    setRemoteControlEnabledAndNotify(roomId, enabledUserIds);
    updateGranting();
}

void RemoteControlAccessKeeper::setRemoteControlEnabledAndNotify(
    qint64 roomId, const QList<qint64>& enabledUserIds)
{
    const auto entry = m_enabledUserIdsByRoomId.constFind(roomId);
    if (enabledUserIds.isEmpty()) {
        if (entry == m_enabledUserIdsByRoomId.constEnd())
            return;
        const QList<qint64> formerUserIds = entry.value();
        m_enabledUserIdsByRoomId.remove(roomId);
        notify(roomId, {}, formerUserIds);
        return;
    }
    if (entry == m_enabledUserIdsByRoomId.constEnd()) {
        m_enabledUserIdsByRoomId.insert(roomId, enabledUserIds);
        notify(roomId, enabledUserIds, enabledUserIds);
        return;
    }
    if (entry.value() == enabledUserIds)
        return;
    QList<qint64> removedUserIds;
    std::set_difference(entry.value().cbegin(), entry.value().cend(), enabledUserIds.cbegin(),
        enabledUserIds.cend(), std::back_inserter(removedUserIds));
    m_enabledUserIdsByRoomId.insert(roomId, enabledUserIds);
    notify(roomId, enabledUserIds, enabledUserIds);
    if (!removedUserIds.isEmpty())
        notify(roomId, {}, removedUserIds);
}

void RemoteControlAccessKeeper::disableRemoteControl(qint64 roomId)
{
    const auto entry = m_enabledUserIdsByRoomId.constFind(roomId);
    if (entry == m_enabledUserIdsByRoomId.constEnd())
        return;
    const QList<qint64> formerUserIds = entry.value();
    m_enabledUserIdsByRoomId.remove(roomId);
    updateGranting();
    notify(roomId, {}, formerUserIds);
}

bool RemoteControlAccessKeeper::isRemoteControlEnabled(qint64 userId, qint64 roomId) const
{
    const auto entry = m_enabledUserIdsByRoomId.constFind(roomId);
    return entry != m_enabledUserIdsByRoomId.constEnd()
        && std::binary_search(entry.value().cbegin(), entry.value().cend(), userId);
}

void RemoteControlAccessKeeper::onUserSessionCreated(UserSession* userSession)
{
    // Only keepers that grant something hear of sign-ins. A grant made later
    // reaches the new session's connections through its own notice.
    if (m_enabledUserIdsByRoomId.isEmpty() || userSession->userSessionId() == m_ownerUserSessionId)
        return;
    const QByteArray userSessionId = userSession->userSessionId();
    QMetaObject::invokeMethod(
        this, [this, userSessionId] { notifyNewUserSession(userSessionId); }, Qt::QueuedConnection);
}

void RemoteControlAccessKeeper::notifyNewUserSession(const QByteArray& userSessionId)
{
    if (m_enabledUserIdsByRoomId.isEmpty() || userSessionId == m_ownerUserSessionId)
        return;
    UserSessionPool* pool = m_server->userSessionPool();
    UserSession* userSession = pool ? pool->userSessionByUserSessionId(userSessionId) : nullptr;
    if (!userSession)
        return;
    const qint64 userId = userSession->userId();
    const TcpConnectionList connections = TcpConnectionSelector(m_server).tcpConnectionsByUserId(userId);
    for (auto it = m_enabledUserIdsByRoomId.cbegin(); it != m_enabledUserIdsByRoomId.cend(); ++it) {
        if (std::binary_search(it.value().cbegin(), it.value().cend(), userId))
            connections.sendToAll(
                client_server_protocol::RemoteControlEnabledEvent(allowerUserId(), it.key(), it.value()));
    }
}

void RemoteControlAccessKeeper::onOwnerIsAboutToBeDestroyed()
{
    const QMap<qint64, QList<qint64>> entries = m_enabledUserIdsByRoomId;
    m_enabledUserIdsByRoomId.clear();
    updateGranting();
    // A server going down ends every session at once: nobody is left to
    // tell, and its pool is no longer to be asked.
    if (!m_server || !m_server->userSessionPool())
        return;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        notify(it.key(), {}, it.value());
}

qint64 RemoteControlAccessKeeper::allowerUserId() const
{
    UserSessionPool* pool = m_server ? m_server->userSessionPool() : nullptr;
    const UserSession* owner = pool ? pool->userSessionByUserSessionId(m_ownerUserSessionId) : nullptr;
    return owner ? owner->userId() : -1;
}

void RemoteControlAccessKeeper::notify(
    qint64 roomId, const QList<qint64>& enabledUserIds, const QList<qint64>& receiverUserIds) const
{
    TcpConnectionSelector(m_server)
        .tcpConnectionsByUserIds(receiverUserIds)
        .sendToAll(
            client_server_protocol::RemoteControlEnabledEvent(allowerUserId(), roomId, enabledUserIds));
}
