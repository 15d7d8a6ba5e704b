/*
 * Implements the twenty-four-member room permission set: a constructor that takes every state, two
 * parallel private tables of field pointers and field names, cached uniform sets, and byte, key
 * and text conversions that all hand the work to PermissionSetForm. The pair accessors at the end
 * choose the main-thread or discussion field directly. fromByteArray has two forms: the pointer
 * form reports success, and the value form falls back to the cached all-Denied set when that
 * report is false.
 */
#include "permissions/RoomPermissions.h"

#include "permissions/PermissionSetForm.h"

// Each parameter goes to the field of the same name. The parameter order matches the field
// declaration order and the members() table, so positional callers must keep that same sequence.
RoomPermissions::RoomPermissions(PermissionState canSendTextMessagesInMainThread,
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
    PermissionState canCreateIssues, PermissionState canCreateMeetings)
    : m_canSendTextMessagesInMainThread(canSendTextMessagesInMainThread)
    , m_canSendTextMessagesInDiscussion(canSendTextMessagesInDiscussion)
    , m_canEditOrDeleteOwnTextMessagesInMainThread(canEditOrDeleteOwnTextMessagesInMainThread)
    , m_canEditOrDeleteOwnTextMessagesInDiscussion(canEditOrDeleteOwnTextMessagesInDiscussion)
    , m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread(
          canAttachOrDeleteFilesInOwnTextMessagesInMainThread)
    , m_canAttachOrDeleteFilesInOwnTextMessagesInDiscussion(
          canAttachOrDeleteFilesInOwnTextMessagesInDiscussion)
    , m_canSendFilesIntoRoomInMainThread(canSendFilesIntoRoomInMainThread)
    , m_canSendFilesIntoRoomInDiscussion(canSendFilesIntoRoomInDiscussion)
    , m_canReactToTextMessagesWithEmojiInMainThread(canReactToTextMessagesWithEmojiInMainThread)
    , m_canReactToTextMessagesWithEmojiInDiscussion(canReactToTextMessagesWithEmojiInDiscussion)
    , m_canChangePropertiesOfUnrelatedIssues(canChangePropertiesOfUnrelatedIssues)
    , m_canRecordMeetings(canRecordMeetings)
    , m_canUseIntercom(canUseIntercom)
    , m_canIntercomListen(canIntercomListen)
    , m_canIntercomTalk(canIntercomTalk)
    , m_canIntercomWatchVideo(canIntercomWatchVideo)
    , m_canIntercomStreamVideo(canIntercomStreamVideo)
    , m_canShareScreen(canShareScreen)
    , m_canSendNudge(canSendNudge)
    , m_uiCanSeeWhoReadTextMessageInMainThread(uiCanSeeWhoReadTextMessageInMainThread)
    , m_uiCanSeeWhoReadTextMessageInDiscussion(uiCanSeeWhoReadTextMessageInDiscussion)
    , m_uiCanSeeRoomSidebar(uiCanSeeRoomSidebar)
    , m_canCreateIssues(canCreateIssues)
    , m_canCreateMeetings(canCreateMeetings)
{
}

// Built on the first call only, since C++ initializes a function-local static exactly once, even
// when first calls run concurrently. Being private, the table is reachable only from this class
// and its friend PermissionSetForm.
const std::array<RoomPermissions::Member, RoomPermissions::MemberCount>& RoomPermissions::members()
{
    // Entry i must be the field named by memberNames()[i]. With fewer than MemberCount
    // initializers the array still compiles and the trailing entries become null member pointers,
    // so a new field needs an entry here, one in memberNames and a matching MemberCount.
    static const std::array<Member, MemberCount> list = { &RoomPermissions::m_canSendTextMessagesInMainThread,
        &RoomPermissions::m_canSendTextMessagesInDiscussion,
        &RoomPermissions::m_canEditOrDeleteOwnTextMessagesInMainThread,
        &RoomPermissions::m_canEditOrDeleteOwnTextMessagesInDiscussion,
        &RoomPermissions::m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread,
        &RoomPermissions::m_canAttachOrDeleteFilesInOwnTextMessagesInDiscussion,
        &RoomPermissions::m_canSendFilesIntoRoomInMainThread,
        &RoomPermissions::m_canSendFilesIntoRoomInDiscussion,
        &RoomPermissions::m_canReactToTextMessagesWithEmojiInMainThread,
        &RoomPermissions::m_canReactToTextMessagesWithEmojiInDiscussion,
        &RoomPermissions::m_canChangePropertiesOfUnrelatedIssues, &RoomPermissions::m_canRecordMeetings,
        &RoomPermissions::m_canUseIntercom, &RoomPermissions::m_canIntercomListen,
        &RoomPermissions::m_canIntercomTalk, &RoomPermissions::m_canIntercomWatchVideo,
        &RoomPermissions::m_canIntercomStreamVideo, &RoomPermissions::m_canShareScreen,
        &RoomPermissions::m_canSendNudge, &RoomPermissions::m_uiCanSeeWhoReadTextMessageInMainThread,
        &RoomPermissions::m_uiCanSeeWhoReadTextMessageInDiscussion, &RoomPermissions::m_uiCanSeeRoomSidebar,
        &RoomPermissions::m_canCreateIssues, &RoomPermissions::m_canCreateMeetings };
    return list;
}

const std::array<const char*, RoomPermissions::MemberCount>& RoomPermissions::memberNames()
{
    // Parallel to members(): the same fields in the same order, spelled as declared. Renaming or
    // reordering a field has to be mirrored here, and missing entries would compile as null
    // pointers.
    static const std::array<const char*, MemberCount> list
        = { "m_canSendTextMessagesInMainThread", "m_canSendTextMessagesInDiscussion",
              "m_canEditOrDeleteOwnTextMessagesInMainThread", "m_canEditOrDeleteOwnTextMessagesInDiscussion",
              "m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread",
              "m_canAttachOrDeleteFilesInOwnTextMessagesInDiscussion", "m_canSendFilesIntoRoomInMainThread",
              "m_canSendFilesIntoRoomInDiscussion", "m_canReactToTextMessagesWithEmojiInMainThread",
              "m_canReactToTextMessagesWithEmojiInDiscussion", "m_canChangePropertiesOfUnrelatedIssues",
              "m_canRecordMeetings", "m_canUseIntercom", "m_canIntercomListen", "m_canIntercomTalk",
              "m_canIntercomWatchVideo", "m_canIntercomStreamVideo", "m_canShareScreen", "m_canSendNudge",
              "m_uiCanSeeWhoReadTextMessageInMainThread", "m_uiCanSeeWhoReadTextMessageInDiscussion",
              "m_uiCanSeeRoomSidebar", "m_canCreateIssues", "m_canCreateMeetings" };
    return list;
}

// Built once with every member Denied and returned by reference, so all callers share one object.
// It is also the fallback of the value form of fromByteArray.
const RoomPermissions& RoomPermissions::allDenied()
{
    static const RoomPermissions set = PermissionSetForm::uniform<RoomPermissions>(PermissionState::Denied);
    return set;
}

// Same as allDenied, with every member Granted.
const RoomPermissions& RoomPermissions::allGranted()
{
    static const RoomPermissions set = PermissionSetForm::uniform<RoomPermissions>(PermissionState::Granted);
    return set;
}

PermissionState RoomPermissions::stateOfKey(int key) const
{
    return PermissionSetForm::stateOfKey(*this, key);
}

// Passes this, so PermissionSetForm writes into this object rather than into a copy.
void RoomPermissions::setStateOfKey(int key, PermissionState state)
{
    PermissionSetForm::setStateOfKey(this, key, state);
}

QByteArray RoomPermissions::toByteArray() const
{
    return PermissionSetForm::toByteArray(*this);
}

// Parses into a default set, which is all Inherited. When the pointer form reports false, whatever
// it left in set is dropped and a copy of allDenied() is returned, so a failed read never yields a
// Granted state.
RoomPermissions RoomPermissions::fromByteArray(const QByteArray& bytes)
{
    RoomPermissions set;
    if (!fromByteArray(bytes, &set)) {
        return allDenied();
    }
    return set;
}

// Returns PermissionSetForm's result unchanged; target is written only by PermissionSetForm.
bool RoomPermissions::fromByteArray(const QByteArray& bytes, RoomPermissions* target)
{
    return PermissionSetForm::fromByteArray(bytes, target);
}

QString RoomPermissions::toString() const
{
    return PermissionSetForm::toString(
        *this, QStringLiteral("RoomPermissions::toString"), PermissionSetForm::StateNumbers);
}

// For example, canSendTextMessages(true) returns m_canSendTextMessagesInDiscussion and
// canSendTextMessages(false) returns m_canSendTextMessagesInMainThread.
PermissionState RoomPermissions::canSendTextMessages(bool isInDiscussion) const
{
    return isInDiscussion ? m_canSendTextMessagesInDiscussion : m_canSendTextMessagesInMainThread;
}

PermissionState RoomPermissions::canEditOrDeleteOwnTextMessages(bool isInDiscussion) const
{
    return isInDiscussion ? m_canEditOrDeleteOwnTextMessagesInDiscussion
                          : m_canEditOrDeleteOwnTextMessagesInMainThread;
}

PermissionState RoomPermissions::canAttachOrDeleteFilesInOwnTextMessages(bool isInDiscussion) const
{
    return isInDiscussion ? m_canAttachOrDeleteFilesInOwnTextMessagesInDiscussion
                          : m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread;
}

// Only four of the six pairs have a selector. Emoji reactions and who-read visibility are read
// through their fixed accessors.
PermissionState RoomPermissions::canSendFilesIntoRoom(bool isInDiscussion) const
{
    return isInDiscussion ? m_canSendFilesIntoRoomInDiscussion : m_canSendFilesIntoRoomInMainThread;
}
