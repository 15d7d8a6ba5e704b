/*
 * Folds stored permission layers into a user's effective global and room permissions, reading
 * users, rooms, memberships and server settings through the engine on each call. Room sets finish
 * in applyRoomPermissionDependencies, which walks kDependencyRules to deny actions whose
 * precondition is denied.
 */
#include "EffectivePermissions.h"

#include "Engine.h"
#include "RoomEngine.h"
#include "ServerPropertyEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"
#include "permissions/GlobalPermissionsCombiner.h"
#include "permissions/RoomPermissionsCombiner.h"

#include <initializer_list>

namespace {

// The key of GlobalPermissions::canRenewWebApiAccessToken.
constexpr int CanRenewWebApiAccessToken = 7;

// The keys of the RoomPermissions members the dependency rules name (the
// members' places in their declared order, counted from 1).
enum RoomPermissionKey
{
    CanSendTextMessagesInMainThread = 1,
    CanSendTextMessagesInDiscussion = 2,
    CanEditOrDeleteOwnTextMessagesInMainThread = 3,
    CanEditOrDeleteOwnTextMessagesInDiscussion = 4,
    CanAttachOrDeleteFilesInOwnTextMessagesInMainThread = 5,
    CanAttachOrDeleteFilesInOwnTextMessagesInDiscussion = 6,
    CanSendFilesIntoRoomInMainThread = 7,
    CanSendFilesIntoRoomInDiscussion = 8,
    CanRecordMeetings = 12,
    CanUseIntercom = 13,
    CanIntercomListen = 14,
    CanIntercomTalk = 15,
    CanIntercomWatchVideo = 16,
    CanIntercomStreamVideo = 17,
    CanCreateIssues = 23,
    CanCreateMeetings = 24,
};

// When precondition ends Denied, each dependent is set to Denied. A Granted precondition leaves
// the dependents as they are.
struct DependencyRule
{
    RoomPermissionKey precondition;
    std::initializer_list<RoomPermissionKey> dependents;
};

// In this order: a rule sees what the rules before it denied.
const DependencyRule kDependencyRules[] = {
    { CanSendTextMessagesInMainThread,
        { CanEditOrDeleteOwnTextMessagesInMainThread, CanAttachOrDeleteFilesInOwnTextMessagesInMainThread,
            CanSendFilesIntoRoomInMainThread, CanCreateIssues, CanCreateMeetings } },
    { CanEditOrDeleteOwnTextMessagesInMainThread, { CanAttachOrDeleteFilesInOwnTextMessagesInMainThread } },
    { CanSendTextMessagesInDiscussion,
        { CanEditOrDeleteOwnTextMessagesInDiscussion, CanAttachOrDeleteFilesInOwnTextMessagesInDiscussion,
            CanSendFilesIntoRoomInDiscussion } },
    { CanEditOrDeleteOwnTextMessagesInDiscussion, { CanAttachOrDeleteFilesInOwnTextMessagesInDiscussion } },
    { CanUseIntercom,
        { CanIntercomListen, CanIntercomTalk, CanIntercomWatchVideo, CanIntercomStreamVideo,
            CanRecordMeetings } },
};

} // namespace

GlobalPermissions effectiveGlobalPermissions(qint64 userId, Engine* engine)
{
    const User user = engine->userEngine()->userById(userId);
    if (user.isNull()) {
        return GlobalPermissions::allDenied();
    }
    GlobalPermissionsCombiner combiner;
    combiner.add(engine->serverPropertyEngine()->basicGlobalPermissions());
    combiner.add(user.properties().personalGlobalPermissions());
    GlobalPermissions result = combiner.combine();
    // Inherited means no layer decided, and with no layer left it counts as Denied.
    for (int key = 1; key <= GlobalPermissions::MemberCount; ++key) {
        if (result.stateOfKey(key) == PermissionState::Inherited) {
            result.setStateOfKey(key, PermissionState::Denied);
        }
    }
    // A token renewal is a password change by other means.
    if (result.canChangePassword() == PermissionState::Denied) {
        result.setStateOfKey(CanRenewWebApiAccessToken, PermissionState::Denied);
    }
    return result;
}

// Refusals come first: no membership, no user, no room. An active admin member returns before any
// layer is read, so room restrictions never bind him. Private rooms use the server's private basic
// set alone, with no room or personal layer.
RoomPermissions effectiveRoomPermissions(qint64 userId, qint64 roomId, Engine* engine)
{
    const UserToRoomRelation relation
        = engine->userToRoomRelationEngine()->userToRoomRelation(userId, roomId);
    if (relation.isNull()) {
        return RoomPermissions::allDenied();
    }
    const User user = engine->userEngine()->userById(userId);
    if (user.isNull()) {
        return RoomPermissions::allDenied();
    }
    const Room room = engine->roomEngine()->roomById(roomId);
    if (room.isNull()) {
        return RoomPermissions::allDenied();
    }
    if (user.isAdmin() && user.status() == UserStatus::Active) {
        return RoomPermissions::allGranted();
    }
    if (room.roomType() == RoomType::Private) {
        return applyRoomPermissionDependencies(engine->serverPropertyEngine()->basicPrivateRoomPermissions());
    }
    RoomPermissionsCombiner combiner;
    combiner.add(engine->serverPropertyEngine()->basicPublicRoomPermissions(), false);
    // A moderator answers to the server's settings only, not to the room's
    // restrictions or his own personal layer.
    if (!relation.properties().isModerator()) {
        combiner.add(room.properties().specificRoomPermissions(), true);
        combiner.add(relation.properties().personalRoomPermissions(), false);
    }
    return applyRoomPermissionDependencies(combiner.combine());
}

RoomPermissions applyRoomPermissionDependencies(const RoomPermissions& permissions)
{
    RoomPermissions result = permissions;
    for (int key = 1; key <= RoomPermissions::MemberCount; ++key) {
        if (result.stateOfKey(key) == PermissionState::Inherited) {
            result.setStateOfKey(key, PermissionState::Denied);
        }
    }
    // Example: with CanSendTextMessagesInMainThread Granted,
    // CanEditOrDeleteOwnTextMessagesInMainThread Denied and the main-thread own-files permission
    // Granted, the first rule changes nothing and the second denies the files permission. If
    // sending were Denied, editing, own files, files into the room, issues and meetings would all
    // be Denied.
    for (const DependencyRule& rule : kDependencyRules) {
        if (result.stateOfKey(rule.precondition) != PermissionState::Denied) {
            continue;
        }
        for (const RoomPermissionKey dependent : rule.dependents) {
            result.setStateOfKey(dependent, PermissionState::Denied);
        }
    }
    return result;
}
