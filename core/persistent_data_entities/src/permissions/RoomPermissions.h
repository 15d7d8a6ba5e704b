#pragma once

#include "enums/PermissionState.h"

#include <QByteArray>
#include <QString>

#include <array>

// The twenty-four permissions inside one room: the server-wide basic sets of
// public and private rooms, a room's own layer and one member's personal
// layer. Six permissions come in pairs, one state for the room's main thread
// and one for discussions under a main-thread message.
class RoomPermissions
{
public:
    static constexpr int MemberCount = 24;

    // Every member Inherited.
    RoomPermissions() = default;
    // Every member, in key order.
    RoomPermissions(PermissionState canSendTextMessagesInMainThread,
        PermissionState canSendTextMessagesInDiscussion,
        PermissionState canEditOrDeleteOwnTextMessagesInMainThread,
        PermissionState canEditOrDeleteOwnTextMessagesInDiscussion,
        PermissionState canAttachOrDeleteFilesInOwnTextMessagesInMainThread,
        PermissionState canAttachOrDeleteFilesInOwnTextMessagesInDiscussion,
        PermissionState canSendFilesIntoRoomInMainThread, PermissionState canSendFilesIntoRoomInDiscussion,
        PermissionState canReactToTextMessagesWithEmojiInMainThread,
        PermissionState canReactToTextMessagesWithEmojiInDiscussion,
        PermissionState canChangePropertiesOfUnrelatedIssues, PermissionState canRecordMeetings,
        PermissionState canUseIntercom, PermissionState canIntercomListen, PermissionState canIntercomTalk,
        PermissionState canIntercomWatchVideo, PermissionState canIntercomStreamVideo,
        PermissionState canShareScreen, PermissionState canSendNudge,
        PermissionState uiCanSeeWhoReadTextMessageInMainThread,
        PermissionState uiCanSeeWhoReadTextMessageInDiscussion, PermissionState uiCanSeeRoomSidebar,
        PermissionState canCreateIssues, PermissionState canCreateMeetings);

    // Reads the stored form into *target. Bytes that are no ArgMap log a
    // critical line, leave *target as it was and give false. Otherwise the
    // result is true and *target is rebuilt: an absent key is Inherited; a key
    // whose value is not a known state (another type, or a number outside
    // 0..2) is Denied, with a critical line, so that damage never grants.
    static bool fromByteArray(const QByteArray& bytes, RoomPermissions* target);
    // As above, returning the set: all Inherited for empty bytes, all Denied
    // for bytes that cannot be read at all.
    static RoomPermissions fromByteArray(const QByteArray& bytes);
    // An ArgMap of every member's number as qint8 under its key (1..24).
    QByteArray toByteArray() const;
    // Labels are the bare member names with the state's number as the value.
    QString toString() const;

    static const RoomPermissions& allDenied();
    static const RoomPermissions& allGranted();

    bool operator==(const RoomPermissions& other) const = default;

    // The member of key `key` (1..24); Inherited for any other key.
    PermissionState stateOfKey(int key) const;
    // Sets the member of key `key` (1..24); other keys change nothing.
    void setStateOfKey(int key, PermissionState state);

    // The main-thread member of a pair when `isInDiscussion` is false, the
    // discussion member when it is true.
    PermissionState canSendTextMessages(bool isInDiscussion) const;
    PermissionState canEditOrDeleteOwnTextMessages(bool isInDiscussion) const;
    PermissionState canAttachOrDeleteFilesInOwnTextMessages(bool isInDiscussion) const;
    PermissionState canSendFilesIntoRoom(bool isInDiscussion) const;

    PermissionState canSendTextMessagesInMainThread() const { return m_canSendTextMessagesInMainThread; }
    PermissionState canSendTextMessagesInDiscussion() const { return m_canSendTextMessagesInDiscussion; }
    PermissionState canEditOrDeleteOwnTextMessagesInMainThread() const
    {
        return m_canEditOrDeleteOwnTextMessagesInMainThread;
    }
    PermissionState canEditOrDeleteOwnTextMessagesInDiscussion() const
    {
        return m_canEditOrDeleteOwnTextMessagesInDiscussion;
    }
    PermissionState canAttachOrDeleteFilesInOwnTextMessagesInMainThread() const
    {
        return m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread;
    }
    PermissionState canAttachOrDeleteFilesInOwnTextMessagesInDiscussion() const
    {
        return m_canAttachOrDeleteFilesInOwnTextMessagesInDiscussion;
    }
    PermissionState canSendFilesIntoRoomInMainThread() const { return m_canSendFilesIntoRoomInMainThread; }
    PermissionState canSendFilesIntoRoomInDiscussion() const { return m_canSendFilesIntoRoomInDiscussion; }
    PermissionState canReactToTextMessagesWithEmojiInMainThread() const
    {
        return m_canReactToTextMessagesWithEmojiInMainThread;
    }
    PermissionState canReactToTextMessagesWithEmojiInDiscussion() const
    {
        return m_canReactToTextMessagesWithEmojiInDiscussion;
    }
    PermissionState canChangePropertiesOfUnrelatedIssues() const
    {
        return m_canChangePropertiesOfUnrelatedIssues;
    }
    PermissionState canRecordMeetings() const { return m_canRecordMeetings; }
    PermissionState canUseIntercom() const { return m_canUseIntercom; }
    PermissionState canIntercomListen() const { return m_canIntercomListen; }
    PermissionState canIntercomTalk() const { return m_canIntercomTalk; }
    PermissionState canIntercomWatchVideo() const { return m_canIntercomWatchVideo; }
    PermissionState canIntercomStreamVideo() const { return m_canIntercomStreamVideo; }
    PermissionState canShareScreen() const { return m_canShareScreen; }
    PermissionState canSendNudge() const { return m_canSendNudge; }
    PermissionState uiCanSeeWhoReadTextMessageInMainThread() const
    {
        return m_uiCanSeeWhoReadTextMessageInMainThread;
    }
    PermissionState uiCanSeeWhoReadTextMessageInDiscussion() const
    {
        return m_uiCanSeeWhoReadTextMessageInDiscussion;
    }
    PermissionState uiCanSeeRoomSidebar() const { return m_uiCanSeeRoomSidebar; }
    PermissionState canCreateIssues() const { return m_canCreateIssues; }
    PermissionState canCreateMeetings() const { return m_canCreateMeetings; }

private:
    using Member = PermissionState RoomPermissions::*;
    static const std::array<Member, MemberCount>& members();
    static const std::array<const char*, MemberCount>& memberNames();
    friend struct PermissionSetForm;

    PermissionState m_canSendTextMessagesInMainThread = PermissionState::Inherited;
    PermissionState m_canSendTextMessagesInDiscussion = PermissionState::Inherited;
    PermissionState m_canEditOrDeleteOwnTextMessagesInMainThread = PermissionState::Inherited;
    PermissionState m_canEditOrDeleteOwnTextMessagesInDiscussion = PermissionState::Inherited;
    PermissionState m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread = PermissionState::Inherited;
    PermissionState m_canAttachOrDeleteFilesInOwnTextMessagesInDiscussion = PermissionState::Inherited;
    PermissionState m_canSendFilesIntoRoomInMainThread = PermissionState::Inherited;
    PermissionState m_canSendFilesIntoRoomInDiscussion = PermissionState::Inherited;
    PermissionState m_canReactToTextMessagesWithEmojiInMainThread = PermissionState::Inherited;
    PermissionState m_canReactToTextMessagesWithEmojiInDiscussion = PermissionState::Inherited;
    PermissionState m_canChangePropertiesOfUnrelatedIssues = PermissionState::Inherited;
    PermissionState m_canRecordMeetings = PermissionState::Inherited;
    PermissionState m_canUseIntercom = PermissionState::Inherited;
    PermissionState m_canIntercomListen = PermissionState::Inherited;
    PermissionState m_canIntercomTalk = PermissionState::Inherited;
    PermissionState m_canIntercomWatchVideo = PermissionState::Inherited;
    PermissionState m_canIntercomStreamVideo = PermissionState::Inherited;
    PermissionState m_canShareScreen = PermissionState::Inherited;
    PermissionState m_canSendNudge = PermissionState::Inherited;
    PermissionState m_uiCanSeeWhoReadTextMessageInMainThread = PermissionState::Inherited;
    PermissionState m_uiCanSeeWhoReadTextMessageInDiscussion = PermissionState::Inherited;
    PermissionState m_uiCanSeeRoomSidebar = PermissionState::Inherited;
    PermissionState m_canCreateIssues = PermissionState::Inherited;
    PermissionState m_canCreateMeetings = PermissionState::Inherited;
};
