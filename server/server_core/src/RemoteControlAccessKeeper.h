#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

class HalvetServer;
class UserSession;

// Which users may control the screen that one session shares, per room. The
// session that allows (the allower) owns its keeper; the keeper tells the
// allowed users' connections whenever their grant is given or withdrawn
// (RemoteControlEnabledEvent, an empty list meaning withdrawn), tells a user
// who signs in anew about the grants he holds, and answers the relay of
// remote input whether a user may control this session in a room. Nothing
// outlives the session. Main thread only.
class RemoteControlAccessKeeper : public QObject
{
    Q_OBJECT

public:
    // Reads the owner's id through the reference, which must outlive the
    // keeper (the owning session deletes the keeper first). While it grants
    // something, it hears of new sessions from the server's session pool.
    RemoteControlAccessKeeper(HalvetServer* server, const QByteArray& ownerUserSessionId);
    ~RemoteControlAccessKeeper() override;

    // The owner's session is ending: withdraws every grant, notifying the
    // users who held them unless the server is going down. The owning
    // session calls it.
    void onOwnerIsAboutToBeDestroyed();

    // Sets the users allowed in the room (ascending without repeats, as the
    // request parses them; an empty list withdraws control). Notifies the new
    // list's users with the new list and the dropped users with an empty
    // list; an unchanged list notifies nobody.
    void setRemoteControlEnabled(qint64 roomId, const QList<qint64>& enabledUserIds);
    // The owner's screen sharing in the room ended: withdraws the room's
    // grants, notifying the users who held them.
    void disableRemoteControl(qint64 roomId);
    // Whether the user may control the owner in the room.
    bool isRemoteControlEnabled(qint64 userId, qint64 roomId) const;

    const QMap<qint64, QList<qint64>>& enabledUserIdsByRoomId() const { return m_enabledUserIdsByRoomId; }

private:
    class GrantingKeepers;

    void setRemoteControlEnabledAndNotify(qint64 roomId, const QList<qint64>& enabledUserIds);
    // Joins the pool's granting keepers while it grants something, leaves
    // them when it grants nothing.
    void updateGranting();
    void onUserSessionCreated(UserSession* userSession);
    // The grants a newly signed-in session's user holds here, sent to all
    // his connections; a later turn, so the new session is complete.
    void notifyNewUserSession(const QByteArray& userSessionId);
    // The owner's user id, -1 when the pool does not know the session.
    qint64 allowerUserId() const;
    void notify(
        qint64 roomId, const QList<qint64>& enabledUserIds, const QList<qint64>& receiverUserIds) const;

    HalvetServer* m_server;
    const QByteArray& m_ownerUserSessionId;
    QMap<qint64, QList<qint64>> m_enabledUserIdsByRoomId;
    // Set while it grants something; the pool may end first.
    QPointer<GrantingKeepers> m_granting;
};
