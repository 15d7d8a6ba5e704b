#pragma once

// Who may look users up and administer accounts. Each watcher takes its
// inputs, then the requester's user id, the engine and the parent; see
// PermissionWatcher for how they live.
#include "PermissionWatcher.h"
#include "enums/UserStatus.h"

#include <QList>

// May the requester search the user directory? Active users only;
// administrators always; others when they may create a private or a public
// room.
class SearchUserPermissionWatcher : public PermissionWatcher
{
public:
    SearchUserPermissionWatcher(qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;
};

// May the requester carry out an administrator's action (accounts, server
// settings, health and crash reports, the crash simulation, broadcasts)?
// Active administrators only.
class AdminActionPermissionWatcher : public PermissionWatcher
{
public:
    AdminActionPermissionWatcher(qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;
};

// May the requester move the target's account from a status among
// `allowedCurrentStatuses` to `newStatus`? Active administrators, for other
// accounts, along the allowed transitions.
class SetUserStatusPermissionWatcher : public PermissionWatcher
{
public:
    SetUserStatusPermissionWatcher(qint64 targetUserId, const QList<UserStatus>& allowedCurrentStatuses,
        UserStatus newStatus, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_targetUserId;
    const QList<UserStatus> m_allowedCurrentStatuses;
    const UserStatus m_newStatus;
};

// May the requester give (makeAdmin) or take the target's administrator
// role? Active administrators, for other accounts, when it changes anything.
class SetUserAdminRolePermissionWatcher : public PermissionWatcher
{
public:
    SetUserAdminRolePermissionWatcher(qint64 targetUserId, bool makeAdmin, qint64 requesterUserId,
        Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_targetUserId;
    const bool m_makeAdmin;
};

// May the requester set the target's password? Active administrators for
// anyone; a user for himself when he is made to change it or his global
// canChangePassword allows it.
class SetUserPasswordPermissionWatcher : public PermissionWatcher
{
public:
    SetUserPasswordPermissionWatcher(
        qint64 targetUserId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_targetUserId;
};

// May the requester change the target's profile or picture? The user
// himself and active administrators, unless the account is being deleted.
class UpdateUserProfilePermissionWatcher : public PermissionWatcher
{
public:
    UpdateUserProfilePermissionWatcher(
        qint64 targetUserId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_targetUserId;
};

// May the requester renew the target's Web API access token? Active
// administrators for anyone; a user for himself by his global
// canRenewWebApiAccessToken.
class CanRenewWebApiAccessTokenPermissionWatcher : public PermissionWatcher
{
public:
    CanRenewWebApiAccessTokenPermissionWatcher(
        qint64 targetUserId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_targetUserId;
};

// May the requester see other users' personal details? Active
// administrators; others by their global
// canSeeOtherUsersPropertiesPersonalDetails.
class CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher : public PermissionWatcher
{
public:
    CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher(
        qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;
};
