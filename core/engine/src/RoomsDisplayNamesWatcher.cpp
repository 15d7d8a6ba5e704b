#include "RoomsDisplayNamesWatcher.h"

#include "Engine.h"
#include "EngineEvents.h"
#include "RoomEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"
#include "prime/StringUtil.h"

#include <QDebug>
#include <QMultiMap>

RoomsDisplayNamesWatcher* RoomsDisplayNamesWatcher::instance(Engine* engine)
{
    static const QString objectName
        = StringUtil::fullClassNameFromFullMethodName(QStringLiteral("RoomsDisplayNamesWatcher::instance"));
    auto* watcher = engine->findChild<RoomsDisplayNamesWatcher*>(objectName, Qt::FindDirectChildrenOnly);
    if (!watcher) {
        watcher = new RoomsDisplayNamesWatcher(engine);
        connect(engine, &Engine::engineEvent, watcher, &RoomsDisplayNamesWatcher::onEngineEvent);
        watcher->setObjectName(objectName);
    }
    return watcher;
}

RoomsDisplayNamesWatcher::RoomsDisplayNamesWatcher(Engine* engine)
    : QObject(engine)
    , m_engine(engine)
{
}

QString RoomsDisplayNamesWatcher::roomDisplayName(qint64 roomId, qint64 myUserId)
{
    const auto room = m_cache.constFind(roomId);
    if (room != m_cache.constEnd()) {
        const auto name = room->constFind(myUserId);
        if (name != room->constEnd()) {
            return name.value();
        }
    }
    const QString name = computeRoomDisplayName(roomId, myUserId);
    m_cache[roomId].insert(myUserId, name);
    return name;
}

QString RoomsDisplayNamesWatcher::computeRoomDisplayName(qint64 roomId, qint64 myUserId)
{
    const Room room = m_engine->roomEngine()->roomById(roomId);
    if (room.isNull()) {
        qCritical() << Engine::roomNotFoundText(roomId);
        return QString::number(roomId);
    }
    if (room.roomType() == RoomType::Public && !room.roomName().isEmpty()) {
        return room.roomName();
    }
    const bool isPrivate = room.roomType() == RoomType::Private;
    QString name;
    for (const User& user : m_engine->userEngine()->usersOfRoom(roomId)) {
        if (isPrivate && user.userId() == myUserId) {
            continue;
        }
        if (!name.isEmpty()) {
            name.append(QStringLiteral(", "));
        }
        name.append(user.displayName());
    }
    return name.isEmpty() ? QString::number(roomId) : name;
}

void RoomsDisplayNamesWatcher::refreshRoomDisplayNames(qint64 roomId)
{
    const auto room = m_cache.find(roomId);
    if (room == m_cache.end()) {
        return;
    }
    // A multi-map puts a new value before the earlier ones of its key, so the
    // signals go out in the reverse order of the walk.
    QMultiMap<qint64, qint64> changed;
    for (const qint64 userId : m_engine->userToRoomRelationEngine()->userIdsOfRoom(roomId)) {
        const auto cached = room->find(userId);
        if (cached == room->end()) {
            continue;
        }
        const QString name = computeRoomDisplayName(roomId, userId);
        if (name == cached.value()) {
            continue;
        }
        cached.value() = name;
        changed.insert(roomId, userId);
    }
    for (auto it = changed.constBegin(); it != changed.constEnd(); ++it) {
        emit roomDisplayNameChanged(it.key(), it.value());
    }
}

void RoomsDisplayNamesWatcher::onEngineEvent(const EngineEvent& engineEvent)
{
    switch (engineEvent.type()) {
    case EngineEvent::UserUpdated: {
        const auto& event = static_cast<const UserUpdatedEngineEvent&>(engineEvent);
        const QList<qint64> roomIds
            = m_engine->userToRoomRelationEngine()->roomIdsOfUser(event.user().userId());
        for (const qint64 roomId : roomIds) {
            refreshRoomDisplayNames(roomId);
        }
        break;
    }
    case EngineEvent::RoomUpdated:
        refreshRoomDisplayNames(static_cast<const RoomUpdatedEngineEvent&>(engineEvent).roomId());
        break;
    case EngineEvent::RoomDeleted:
        m_cache.remove(static_cast<const RoomDeletedEngineEvent&>(engineEvent).roomId());
        break;
    default:
        break;
    }
}
