#include "UserImportRequestHandler.h"

#include "DataSyncRequiredEvent.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "HalvetUserNameInputValidator.h"
#include "ImportUsersResponse.h"
#include "PasswordHasher.h"
#include "RoomEngine.h"
#include "RoomsDisplayNamesWatcher.h"
#include "TcpConnectionSelector.h"
#include "UdpDatagramProcessorHandler.h"
#include "UserEngine.h"
#include "UserSession.h"
#include "UserSessionPool.h"
#include "UserToRoomRelationEngine.h"
#include "user/PasswordHash.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QSignalBlocker>

#include <algorithm>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

// Joins the user to the room unless he is in it already; whether he is a
// member afterwards.
bool join(Engine* engine, qint64 userId, qint64 roomId, bool isModerator)
{
    UserToRoomRelationEngine* relations = engine->userToRoomRelationEngine();
    if (relations->userToRoomRelation(userId, roomId).isNull()) {
        UserToRoomRelationProperties properties;
        properties.setIsModerator(isModerator);
        relations->createUserToRoomRelation(UserToRoomRelation(userId, roomId, properties));
    }
    return !relations->userToRoomRelation(userId, roomId).isNull();
}

// Creates one user with his rooms, his password stored as `passwordHash`;
// the id of the user, or -1 when he was not created.
qint64 importOne(const UserToImport& userToImport, const QString& passwordHash, Engine* engine,
    const HalvetUserNameInputValidator& validator, ImportUsersRequestHandler::Outcome* outcome)
{
    const QString name = userToImport.userName().trimmed();
    if (name.isEmpty()) {
        qCritical() << "The userName required";
        return -1;
    }
    const InputValidationResult check = validator.validate(name);
    if (!check.isValid()) {
        const QString normalized = UserEngine::normalizedUserName(name);
        if (!engine->userEngine()->userByNormalizedUserName(normalized).isNull())
            qCritical() << "The user" << normalized << "already exists. Ignored.";
        else
            qCritical() << "The user name" << name << "is refused:" << check.errorText();
        return -1;
    }
    const QString userName = check.text();

    UserEngine* users = engine->userEngine();
    const qint64 userId = users->nextUserId();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    users->createUser(User(userId, userName, passwordHash, userToImport.status(), userToImport.isAdmin(),
        userToImport.properties(), now, now));
    if (users->userById(userId).isNull()) {
        qCritical() << "The user" << userName << "was not created. Ignored.";
        return -1;
    }
    outcome->createdUserIds.append(userId);

    // A room of both lists is joined as moderator only, whatever the order
    // of either list.
    const QSet<qint64> moderatedRoomIds(
        userToImport.moderatorRoomIds().cbegin(), userToImport.moderatorRoomIds().cend());
    RoomEngine* rooms = engine->roomEngine();
    for (const qint64 roomId : userToImport.moderatorRoomIds()) {
        const Room room = rooms->roomById(roomId);
        if (room.isNull()) {
            qCritical() << "No such Room:" << roomId;
        } else if (room.roomType() != RoomType::Public) {
            qCritical() << "Public room expected";
        } else if (join(engine, userId, roomId, true)) {
            outcome->joinedRoomIds.insert(roomId);
        }
    }
    for (const qint64 roomId : userToImport.memberRoomIds()) {
        if (moderatedRoomIds.contains(roomId))
            continue;
        if (rooms->roomById(roomId).isNull()) {
            qCritical() << "No such Room:" << roomId;
        } else if (join(engine, userId, roomId, false)) {
            outcome->joinedRoomIds.insert(roomId);
        }
    }
    return userId;
}

// Whether an element will be refused whatever happens before its turn, so
// that its password is not worth hashing: no name, or a name the rules
// refuse, or one taken already. Its turn still logs why.
bool isRefusedAnyway(const UserToImport& userToImport, const HalvetUserNameInputValidator& validator)
{
    const QString name = userToImport.userName().trimmed();
    return name.isEmpty() || !validator.validate(name).isValid();
}

} // namespace

void ImportUsersRequestHandler::start()
{
    HalvetServer* halvetServer = server();
    // Users created by the import have no session yet, so the sessions'
    // users are the existing users worth telling; the whole user list would
    // cost time growing with it on every import.
    for (const UserSession* session : halvetServer->userSessionPool()->userSessions())
        m_sessionUserIds.append(session->userId());
    std::sort(m_sessionUserIds.begin(), m_sessionUserIds.end());
    m_sessionUserIds.erase(
        std::unique(m_sessionUserIds.begin(), m_sessionUserIds.end()), m_sessionUserIds.end());

    const qsizetype count = m_request.usersToImport().size();
    m_passwordHashes.resize(count);
    m_isHashed.fill(false, count);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(RetryMillis);
    connect(&m_retryTimer, &QTimer::timeout, this, &ImportUsersRequestHandler::hashMore);
    if (count == 0) {
        finish();
        return;
    }
    // Writing starts on a later turn, when the first element is ready.
    hashMore();
}

void ImportUsersRequestHandler::hashMore()
{
    PasswordHasher* hasher = server()->passwordHasher();
    const HalvetUserNameInputValidator validator(server()->engine());
    const QList<UserToImport>& usersToImport = m_request.usersToImport();
    // A few at a time, so that the import takes its share of the workers,
    // not all of them, and never more than their background queue holds.
    const int window = 2 * hasher->threadCount();
    while (m_nextToHash < usersToImport.size() && m_hashing < window) {
        const qsizetype index = m_nextToHash;
        const UserToImport& userToImport = usersToImport.at(index);
        if (isRefusedAnyway(userToImport, validator)) {
            // Nothing to hash: its turn refuses it (a null text says so).
            m_isHashed[index] = true;
            ++m_nextToHash;
            continue;
        }
        if (userToImport.password().isEmpty()) {
            // Known to nobody: the account waits for a password reset.
            m_passwordHashes[index] = PasswordHash::unusable();
            m_isHashed[index] = true;
            ++m_nextToHash;
            continue;
        }
        const bool isQueued = hasher->make(userToImport.password(), PasswordHasher::Priority::Background,
            this, [this, index](const QString& passwordHash) {
                m_passwordHashes[index] = passwordHash;
                m_isHashed[index] = true;
                --m_hashing;
                hashMore();
                scheduleWrite();
            });
        if (!isQueued) {
            // The workers are full of other background work: later.
            if (!m_retryTimer.isActive())
                m_retryTimer.start();
            break;
        }
        ++m_hashing;
        ++m_nextToHash;
    }
    scheduleWrite();
}

void ImportUsersRequestHandler::scheduleWrite()
{
    if (m_isWriteScheduled || m_nextToWrite >= m_isHashed.size() || !m_isHashed.at(m_nextToWrite))
        return;
    m_isWriteScheduled = true;
    QTimer::singleShot(0, this, &ImportUsersRequestHandler::writeSlice);
}

void ImportUsersRequestHandler::writeSlice()
{
    m_isWriteScheduled = false;
    if (m_nextToWrite >= m_isHashed.size())
        return;
    Engine* engine = server()->engine();
    const QList<UserToImport>& usersToImport = m_request.usersToImport();
    {
        // No event goes out per user or membership; what they would have
        // told is told once at the end.
        const QSignalBlocker blocker(engine);
        const HalvetUserNameInputValidator validator(engine);
        QElapsedTimer slice;
        slice.start();
        while (m_nextToWrite < usersToImport.size() && m_isHashed.at(m_nextToWrite)
            && slice.elapsed() < SliceMillis) {
            const UserToImport& userToImport = usersToImport.at(m_nextToWrite);
            const QString& passwordHash = m_passwordHashes.at(m_nextToWrite);
            if (!passwordHash.isNull()) {
                importOne(userToImport, passwordHash, engine, validator, &m_outcome);
            } else if (isRefusedAnyway(userToImport, validator)) {
                // Logs why, as its turn would.
                importOne(userToImport, passwordHash, engine, validator, &m_outcome);
            } else {
                // Its name was taken when the import looked at it, and has
                // been freed since.
                qCritical() << "The user" << userToImport.userName().trimmed()
                            << "was taken when the import reached it. Ignored.";
            }
            // Not kept longer than needed.
            m_passwordHashes[m_nextToWrite].clear();
            ++m_nextToWrite;
        }
    }
    if (m_nextToWrite >= usersToImport.size()) {
        finish();
        return;
    }
    // The rest on later turns, so that the event loop serves others in
    // between; or when the next password is hashed.
    scheduleWrite();
}

void ImportUsersRequestHandler::finish()
{
    HalvetServer* halvetServer = server();
    Engine* engine = halvetServer->engine();
    qInfo().noquote() << QStringLiteral("Users imported: %1 of %2")
                             .arg(m_outcome.createdUserIds.size())
                             .arg(m_request.usersToImport().size());

    // What the blocked signals did not tell: the relay's room map, and the
    // kept display names of the rooms that got members.
    if (!m_outcome.joinedRoomIds.isEmpty()) {
        if (UdpDatagramProcessorHandler* udp = halvetServer->udpDatagramProcessorHandler())
            udp->sendUserToRoomRelations();
        RoomsDisplayNamesWatcher* displayNames = RoomsDisplayNamesWatcher::instance(engine);
        for (const qint64 roomId : m_outcome.joinedRoomIds)
            displayNames->refreshRoomDisplayNames(roomId);
    }

    TcpConnectionSelector(halvetServer)
        .tcpConnectionsByUserIds(m_sessionUserIds)
        .sendToAll(DataSyncRequiredEvent(false));
    finalize(new ImportUsersResponse(m_request.requestId(), ResponseError()));
}

} // namespace network_message_processor_impl
