#pragma once

// Who may start a call in a room, share the screen, nudge, and use each of
// the intercom's four functions there. Each watcher takes the room id, the
// requester's user id, the engine and the parent; see PermissionWatcher for
// how they live. All rest on the requester's effective room permissions: a
// non-member is refused, an active administrator member allowed. Refusals
// carry no explanation.
#include "PermissionWatcher.h"
#include "permissions/RoomPermissions.h"

// The shared rule of the watchers below that test one room permission:
// granted exactly when the requester's effective state of it is Granted.
class RoomPermissionStateWatcher : public PermissionWatcher
{
public:
    Permission determinePermission() const override;

    qint64 roomId() const { return m_roomId; }

protected:
    using StateOf = PermissionState (RoomPermissions::*)() const;

    // Does not compute: the final class calls updatePermission.
    RoomPermissionStateWatcher(
        StateOf stateOf, qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent);

private:
    const StateOf m_stateOf;
    const qint64 m_roomId;
};

class ShareScreenPermissionWatcher : public RoomPermissionStateWatcher
{
public:
    ShareScreenPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
};

class CanSendNudgePermissionWatcher : public RoomPermissionStateWatcher
{
public:
    CanSendNudgePermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
};

class IntercomListenPermissionWatcher : public RoomPermissionStateWatcher
{
public:
    IntercomListenPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
};

class IntercomTalkPermissionWatcher : public RoomPermissionStateWatcher
{
public:
    IntercomTalkPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
};

class IntercomWatchVideoPermissionWatcher : public RoomPermissionStateWatcher
{
public:
    IntercomWatchVideoPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
};

class IntercomStreamVideoPermissionWatcher : public RoomPermissionStateWatcher
{
public:
    IntercomStreamVideoPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
};

// May the requester start a call in the room? He must be able to listen and
// talk there; in a private room so must every other member.
class CanCallPermissionWatcher : public PermissionWatcher
{
public:
    CanCallPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_roomId;
};
