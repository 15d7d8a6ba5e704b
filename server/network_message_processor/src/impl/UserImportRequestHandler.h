#pragma once

#include "ImportUsersRequest.h"
#include "RequestHandlerOf.h"

#include <QList>
#include <QSet>
#include <QTimer>

// An administrator creates many accounts in one request. The passwords are
// hashed on the server's password workers, a few at a time; the accounts
// are written in list order, in slices of at most SliceMillis per turn of
// the event loop, so the main thread serves others meanwhile however long
// the list. While a slice writes, the engine's signals are blocked, so no
// event goes out per user or membership; at the end the listeners that
// keep state from engine events are brought up to date (the UDP relay's
// room map, the kept room display names), every session of a user who
// existed before is told once to synchronise its data, and the reply goes
// out. The reply has no error: each element's outcome is in the log only.
//
// Each name is trimmed and must pass the user-name check
// (HalvetUserNameInputValidator) when its turn comes: it is stored in the
// normalised form the check gives, so case or space twins of a stored name
// are refused as existing. An element refused when its password would be
// hashed is refused at its turn too. An empty password leaves the account
// without one anybody knows. The moderated rooms must be public; the
// ordinary rooms are joined whatever their type, except those also listed
// as moderated, which are joined as moderator only. Every element that
// fails, wholly or in one room, is logged at critical level and skipped.
namespace network_message_processor_impl {

class ImportUsersRequestHandler : public RequestHandlerOf<client_server_protocol::ImportUsersRequest>
{
public:
    // What one import did: the users created and the rooms that got
    // members.
    struct Outcome
    {
        QList<qint64> createdUserIds;
        QSet<qint64> joinedRoomIds;
    };

    static constexpr qint64 SliceMillis = 5;
    // How soon to try again when the workers have no room.
    static constexpr int RetryMillis = 20;

    using RequestHandlerOf::RequestHandlerOf;
    void start() override;

private:
    // Hands the workers the next passwords while the import's share of
    // them allows.
    void hashMore();
    // Writes the next slice on a later turn when its first element is
    // ready.
    void scheduleWrite();
    void writeSlice();
    void finish();

    QList<qint64> m_sessionUserIds;
    // Per element: its stored text once hashed (null when it is refused
    // anyway), and whether that is known yet.
    QList<QString> m_passwordHashes;
    QList<bool> m_isHashed;
    qsizetype m_nextToHash = 0;
    qsizetype m_nextToWrite = 0;
    int m_hashing = 0;
    bool m_isWriteScheduled = false;
    QTimer m_retryTimer;
    Outcome m_outcome;
};

} // namespace network_message_processor_impl
