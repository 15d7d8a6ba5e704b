#pragma once

// Who may write, change and delete text messages, turn them into issues or
// meetings and change issue properties. Each watcher takes its inputs, then
// the requester's user id, the engine and the parent; see PermissionWatcher
// for how they live. The room permissions tested are the requester's
// effective ones, which already hold membership (a non-member has none) and
// the administrator rule (an active administrator member has all).
// `isInDiscussion` is true for a comment under a main-thread message.
#include "PermissionWatcher.h"
#include "enums/TextMessageType.h"

#include <optional>

// May the requester write a message of this type in the room? Issues and
// meetings need their own permission besides the one to send.
class CreateTextMessagePermissionWatcher : public PermissionWatcher
{
public:
    // A Regular message.
    CreateTextMessagePermissionWatcher(qint64 roomId, bool isInDiscussion, qint64 requesterUserId,
        Engine* engine, QObject* parent = nullptr);
    CreateTextMessagePermissionWatcher(qint64 roomId, bool isInDiscussion, TextMessageType textMessageType,
        qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_roomId;
    const bool m_isInDiscussion;
    const TextMessageType m_textMessageType;
};

// May the requester create issues in the room?
class CreateIssuesPermissionWatcher : public PermissionWatcher
{
public:
    CreateIssuesPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_roomId;
};

// May the requester create meetings in the room? Never as a comment.
class CreateMeetingsPermissionWatcher : public PermissionWatcher
{
public:
    CreateMeetingsPermissionWatcher(qint64 roomId, bool isInDiscussion, qint64 requesterUserId,
        Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_roomId;
    const bool m_isInDiscussion;
};

// May the requester change the message (and, with a new type, turn it into
// that type)? Active administrators and the room's moderators may change any
// message; its author by his permission to edit his own.
class UpdateTextMessagePermissionWatcher : public PermissionWatcher
{
public:
    UpdateTextMessagePermissionWatcher(
        qint64 textMessageId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    UpdateTextMessagePermissionWatcher(qint64 textMessageId, TextMessageType newTextMessageType,
        qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_textMessageId;
    const std::optional<TextMessageType> m_newTextMessageType;
};

// May the requester delete the message? The same people as may change it.
class DeleteTextMessagePermissionWatcher : public PermissionWatcher
{
public:
    DeleteTextMessagePermissionWatcher(
        qint64 textMessageId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_textMessageId;
};

// May the requester set the assignees, type, status or priority of the
// issue? Whoever may change the message; its author and assignees; other
// members by canChangePropertiesOfUnrelatedIssues.
class SetIssuePropertyPermissionWatcher : public PermissionWatcher
{
public:
    SetIssuePropertyPermissionWatcher(
        qint64 textMessageId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_textMessageId;
};

// May the requester react to the message? Members of its room by
// canReactToTextMessagesWithEmoji of the message's thread kind (active
// administrators who are members by their all-Granted); a non-member may
// not, since he cannot read the room.
class ReactToTextMessagePermissionWatcher : public PermissionWatcher
{
public:
    ReactToTextMessagePermissionWatcher(
        qint64 textMessageId, qint64 requesterUserId, Engine* engine, QObject* parent = nullptr);
    PermissionWatcher* clone(QObject* parent) const override;
    Permission determinePermission() const override;

private:
    const qint64 m_textMessageId;
};
