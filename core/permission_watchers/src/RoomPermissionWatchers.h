#pragma once

// Who may create, clone, delete and moderate rooms, join and leave public
// rooms and change his own settings of a room. Each watcher takes its inputs,
// then the requester's user id, the engine and the parent; see
// PermissionWatcher for how they live. Refusals of missing records carry the
// engine's lookup-failure texts.
#include "PermissionWatcher.h"

#include <QList>

// May the requester open a private chat with the partner (-1: with nobody
// named yet)? Active users only; administrators always; others by their
// global canCreatePrivateRoom, and not a second chat with the same partner.
class CreatePrivateRoomPermissionWatcher : public PermissionWatcher
{
public:
    CreatePrivateRoomPermissionWatcher(
        qint64 partnerUserId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_partnerUserId;
};

// May the requester create a public room? Active users only; administrators
// always; others by their global canCreatePublicRoom.
class CreatePublicRoomPermissionWatcher : public PermissionWatcher
{
public:
    CreatePublicRoomPermissionWatcher(qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;
};

// May the requester clone this public room of his? The room must be public
// and the requester a member; then the rule of creating a public room.
class ClonePublicRoomPermissionWatcher : public CreatePublicRoomPermissionWatcher
{
public:
    ClonePublicRoomPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_roomId;
};

// May the requester delete the room or clear its history? Active
// administrators; any member of a private room; moderators of a public one.
class DeleteRoomPermissionWatcher : public PermissionWatcher
{
public:
    DeleteRoomPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_roomId;
};

// May the requester rename the public room or change its settings and its
// members' permissions? Its moderators and the active administrators among
// its members.
class ModeratePublicRoomPermissionWatcher : public PermissionWatcher
{
public:
    ModeratePublicRoomPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_roomId;
};

// May the requester read the room's messages and attachments? Its members.
class ReadRoomContentPermissionWatcher : public PermissionWatcher
{
public:
    ReadRoomContentPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_roomId;
};

// May the requester make the target a moderator of the public room
// (enable), or take the role away? Moderators and active administrators
// among its members; never the last moderator away.
class SetPublicRoomModeratorPermissionWatcher : public PermissionWatcher
{
public:
    SetPublicRoomModeratorPermissionWatcher(qint64 roomId, qint64 targetUserId, bool enable,
        qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_roomId;
    const qint64 m_targetUserId;
    const bool m_enable;
};

// May the requester pin, archive or mute the room for himself? Any member.
// Kept alive, it recomputes only when a membership of its room is updated
// (a pin, archive or mute arrives as such an update).
class SetRoomPinnedOrArchivedOrMutedPermissionWatcher : public PermissionWatcher
{
public:
    SetRoomPinnedOrArchivedOrMutedPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

protected:
    void onEngineEvent(const EngineEvent& event) override;

private:
    const qint64 m_roomId;
};

// May the requester add the target to the public room? A moderator (or an
// active administrator member) may add anyone; a user the room lets join by
// himself may add himself only.
class AddUserToPublicRoomPermissionWatcher : public PermissionWatcher
{
public:
    AddUserToPublicRoomPermissionWatcher(qint64 targetUserId, qint64 roomId, qint64 requesterUserId,
        Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_targetUserId;
    const qint64 m_roomId;
};

// The rule above for every room of the list, in order: the first refusal,
// unchanged; granted for an empty list.
class AddUserToPublicRoomsPermissionWatcher : public PermissionWatcher
{
public:
    AddUserToPublicRoomsPermissionWatcher(qint64 targetUserId, const QList<qint64>& roomIds,
        qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_targetUserId;
    const QList<qint64> m_roomIds;
};

// May the requester remove the target from the public room? A moderator may
// remove anyone, anybody may leave by himself where the room lets him; never
// the last moderator.
class RemoveUserFromPublicRoomPermissionWatcher : public PermissionWatcher
{
public:
    RemoveUserFromPublicRoomPermissionWatcher(qint64 targetUserId, qint64 roomId, qint64 requesterUserId,
        Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_targetUserId;
    const qint64 m_roomId;
};

// May the requester join the public room by himself? Active administrators;
// others where the room allows it.
class CanUserSelfAddToRoomPermissionWatcher : public PermissionWatcher
{
public:
    CanUserSelfAddToRoomPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_roomId;
};

// May the requester leave the public room by himself? Its moderators and
// active administrators; others where the room allows it.
class CanUserSelfRemoveFromRoomPermissionWatcher : public PermissionWatcher
{
public:
    CanUserSelfRemoveFromRoomPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_roomId;
};
