/*
 * Derives a user's intercom summary on demand by merging the summaries of his sessions, and
 * broadcasts it when a session's summary changes. It is driven by two signals of the session pool:
 * a change sends the merged summary to the user and his room mates, and a session about to be
 * destroyed has its summary emptied. All data is read from the sessions at the moment of the call.
 */
#include "IntercomSummaryManager.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "TcpConnectionSelector.h"
#include "UserIntercomSummaryUpdatedEvent.h"
#include "UserSession.h"
#include "UserSessionPool.h"
#include "UserToRoomRelationEngine.h"

#include <algorithm>
#include <iterator>

namespace {

// Merges two ascending sets without repeats. An empty side returns the other as it is, and {1,4}
// with {2,4} gives {1,2,4}.
FlatSet<qint64> unionOf(const FlatSet<qint64>& a, const FlatSet<qint64>& b)
{
    if (b.isEmpty())
        return a;
    if (a.isEmpty())
        return b;
    QList<qint64> merged;
    merged.reserve(a.size() + b.size());
    // std::set_union needs both ranges sorted ascending, and it writes an element found in both
    // only once.
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged));
    // Already ascending without repeats; the constructor keeps it so.
    return FlatSet<qint64>(merged);
}

} // namespace

IntercomSummaryManager::IntercomSummaryManager(HalvetServer* server)
    : QObject(server)
    , m_server(server)
{
    UserSessionPool* pool = server->userSessionPool();
    connect(pool, &UserSessionPool::userSessionIsAboutToBeDestroyed, this,
        &IntercomSummaryManager::onUserSessionIsAboutToBeDestroyed);
    connect(pool, &UserSessionPool::userSessionUserIntercomSummaryChanged, this,
        &IntercomSummaryManager::onUserSessionUserIntercomSummaryChanged);
}

UserIntercomSummary IntercomSummaryManager::userIntercomSummary(qint64 userId) const
{
    FlatSet<qint64> receiveAudio;
    FlatSet<qint64> streamAudio;
    FlatSet<qint64> receiveCamera;
    FlatSet<qint64> streamCamera;
    UserSessionPool* pool = m_server->userSessionPool();
    // Without a pool the summary has all four sets empty.
    if (pool) {
        // For example, sessions receiving audio from rooms {1,3} and {3,5} give the user {1,3,5}.
        for (const UserSession* session : pool->userSessionsByUserId(userId)) {
            const UserIntercomSummary& summary = session->userIntercomSummary();
            receiveAudio = unionOf(receiveAudio, summary.roomIdsToReceiveAudioFrom());
            streamAudio = unionOf(streamAudio, summary.roomIdsToStreamAudioTo());
            receiveCamera = unionOf(receiveCamera, summary.roomIdsToReceiveCameraFrom());
            streamCamera = unionOf(streamCamera, summary.roomIdsToStreamCameraTo());
        }
    }
    return UserIntercomSummary(userId, receiveAudio, streamAudio, receiveCamera, streamCamera);
}

void IntercomSummaryManager::onUserSessionIsAboutToBeDestroyed(UserSession* userSession)
{
    // Emptied before destruction, so any summary merged from then on leaves this session's rooms
    // out.
    userSession->setUserIntercomSummary(UserIntercomSummary(
        userSession->userId(), FlatSet<qint64>(), FlatSet<qint64>(), FlatSet<qint64>(), FlatSet<qint64>()));
}

void IntercomSummaryManager::onUserSessionUserIntercomSummaryChanged(UserSession* userSession)
{
    const qint64 userId = userSession->userId();
    // The user's own other sessions learn it too, also when he is in no
    // room.
    FlatSet<qint64> userIds(
        m_server->engine()->userToRoomRelationEngine()->userIdsSharingRoomsWithUser(userId));
    // Added after the room mates are gathered, so the user's own connections get the event even
    // when he shares no room.
    userIds.insert(userId);
    // One event is built from the merged summary and sent to every connection of the selected
    // users.
    TcpConnectionSelector(m_server)
        .tcpConnectionsByUserIds(userIds.toList())
        .sendToAll(client_server_protocol::UserIntercomSummaryUpdatedEvent(userIntercomSummary(userId)));
}
