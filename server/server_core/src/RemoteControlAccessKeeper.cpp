#include "RemoteControlAccessKeeper.h"

#include "HalvetServer.h"
#include "RemoteControlEnabledEvent.h"
#include "TcpConnectionSelector.h"
#include "UserSession.h"
#include "UserSessionPool.h"

#include <QMetaObject>

#include <algorithm>

RemoteControlAccessKeeper::RemoteControlAccessKeeper(HalvetServer* server, const QByteArray& ownerUserSessionId)
    : m_server(server)
    , m_ownerUserSessionId(ownerUserSessionId)
{
    if (UserSessionPool* pool = m_server ? m_server->userSessionPool() : nullptr) {
        connect(pool, &UserSessionPool::userSessionCreated, this, &RemoteControlAccessKeeper::onUserSessionCreated);
        connect(pool, &UserSessionPool::userSessionIsAboutToBeDestroyed, this,
                &RemoteControlAccessKeeper::onUserSessionIsAboutToBeDestroyed);
    }
}

void RemoteControlAccessKeeper::setRemoteControlEnabled(qint64 roomId, const QList<qint64>& enabledUserIds)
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
    std::set_difference(entry.value().cbegin(), entry.value().cend(), enabledUserIds.cbegin(), enabledUserIds.cend(),
                        std::back_inserter(removedUserIds));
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
    // Every keeper hears every sign-in: one that grants nothing must not
    // queue work for it, or signing in costs in proportion to the sessions
    // already there. A grant made later reaches the new session's
    // connections through its own notice.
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
            connections.sendToAll(client_server_protocol::RemoteControlEnabledEvent(allowerUserId(), it.key(), it.value()));
    }
}

void RemoteControlAccessKeeper::onUserSessionIsAboutToBeDestroyed(UserSession* userSession)
{
    if (userSession->userSessionId() != m_ownerUserSessionId)
        return;
    const QMap<qint64, QList<qint64>> entries = m_enabledUserIdsByRoomId;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        notify(it.key(), {}, it.value());
    m_enabledUserIdsByRoomId.clear();
}

qint64 RemoteControlAccessKeeper::allowerUserId() const
{
    UserSessionPool* pool = m_server ? m_server->userSessionPool() : nullptr;
    const UserSession* owner = pool ? pool->userSessionByUserSessionId(m_ownerUserSessionId) : nullptr;
    return owner ? owner->userId() : -1;
}

void RemoteControlAccessKeeper::notify(qint64 roomId, const QList<qint64>& enabledUserIds,
                                       const QList<qint64>& receiverUserIds) const
{
    TcpConnectionSelector(m_server)
        .tcpConnectionsByUserIds(receiverUserIds)
        .sendToAll(client_server_protocol::RemoteControlEnabledEvent(allowerUserId(), roomId, enabledUserIds));
}
