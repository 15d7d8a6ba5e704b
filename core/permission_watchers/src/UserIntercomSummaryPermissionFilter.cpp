/*
 * Filters a user's intercom summary room by room. For each of the four sets, allowedRoomIds builds
 * a throwaway watcher of the matching kind for every room and keeps the room only when that
 * watcher's permission is granted. filter then rebuilds the summary for the same user from the
 * four reduced sets.
 */
#include "UserIntercomSummaryPermissionFilter.h"

#include "CallPermissionWatchers.h"

namespace {

template <typename Watcher>
FlatSet<qint64> allowedRoomIds(Engine* engine, qint64 userId, const FlatSet<qint64>& roomIds)
{
    FlatSet<qint64> allowed;
    for (const qint64 roomId : roomIds) {
        // Built on the stack with no parent, so it is destroyed at the end of each pass and
        // nothing keeps watching the room afterwards.
        const Watcher watcher(roomId, userId, engine, nullptr);
        if (watcher.permission().isGranted()) {
            allowed.insert(roomId);
        }
    }
    return allowed;
}

} // namespace

UserIntercomSummary UserIntercomSummaryPermissionFilter::filter(
    Engine* engine, const UserIntercomSummary& summary)
{
    // A null summary has no user to check, so it maps straight to the null summary.
    if (summary.isNull()) {
        return UserIntercomSummary();
    }
    const qint64 userId = summary.userId();
    // Each set in turn, as the uses are listed: the watchers read in that
    // order.
    FlatSet<qint64> receiveAudio = allowedRoomIds<IntercomListenPermissionWatcher>(
        engine, userId, summary.roomIdsToReceiveAudioFrom());
    FlatSet<qint64> streamAudio
        = allowedRoomIds<IntercomTalkPermissionWatcher>(engine, userId, summary.roomIdsToStreamAudioTo());
    FlatSet<qint64> receiveCamera = allowedRoomIds<IntercomWatchVideoPermissionWatcher>(
        engine, userId, summary.roomIdsToReceiveCameraFrom());
    FlatSet<qint64> streamCamera = allowedRoomIds<IntercomStreamVideoPermissionWatcher>(
        engine, userId, summary.roomIdsToStreamCameraTo());
    return UserIntercomSummary(userId, receiveAudio, streamAudio, receiveCamera, streamCamera);
}
