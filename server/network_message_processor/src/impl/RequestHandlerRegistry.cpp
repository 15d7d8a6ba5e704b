/*
 * Maps each request type id to a factory that builds its handler, in two fixed tables: one for
 * requests served before login and one for a logged-in user's requests. The create function looks
 * up the request's type id, downcasts the request to the handler's request class and builds the
 * handler from it. The public functions then give that handler its user id, server, connection id
 * and session id through init(). The tables are built on first use and are read-only afterwards,
 * so the sorted id lists read from them are the same on every call.
 */
#include "RequestHandlerRegistry.h"

#include "AsynchronousDataRequestHandlers.h"
#include "AttachmentRequestHandlers.h"
#include "CallAndMediaRequestHandlers.h"
#include "ConnectionUpkeepRequestHandlers.h"
#include "CrashReportRequestHandlers.h"
#include "DeviceTokenAndTestEmailRequestHandlers.h"
#include "HandshakeRequestHandler.h"
#include "LoginRequestHandler.h"
#include "PermissionAndTokenRequestHandlers.h"
#include "RoomAdministrationRequestHandlers.h"
#include "RoomRequestHandlers.h"
#include "SelfRegistrationRequestHandlers.h"
#include "ServerOptionsRequestHandlers.h"
#include "SessionStateRequestHandlers.h"
#include "TextMessagePropertyRequestHandlers.h"
#include "TextMessageRequestHandlers.h"
#include "UserAdministrationRequestHandlers.h"
#include "UserImportRequestHandler.h"
#include "UserLookupRequestHandlers.h"
#include "UserSessionRequestHandlers.h"

#include <QHash>

#include <algorithm>

namespace network_message_processor_impl {

namespace {

using Factory = RequestHandler* (*)(const client_server_protocol::Request&);
using Registry = QHash<qint16, Factory>;

// One instantiation per handler class, so every row can hold a plain function pointer of the
// single Factory type. The static_cast is unchecked: it relies on each request type id belonging
// to one request class, so a request found under Handler::Request's id really is that class.
template <typename Handler> RequestHandler* makeHandler(const client_server_protocol::Request& request)
{
    // The handler is allocated here and handed back through create() to the public functions, and
    // from them to their caller; it is not yet initialised.
    return new Handler(static_cast<const typename Handler::Request&>(request));
}

// One row: the handler's request type and its factory.
template <typename Handler> std::pair<qint16, Factory> row()
{
    // The id is read from a default-built request of the handler's class, so Handler::Request must
    // be default-constructible and must carry its type without any field set; the int from toInt()
    // becomes the qint16 key.
    return { typename Handler::Request().type().toInt(), &makeHandler<Handler> };
}

// Adding a handler is one row here.
const Registry& loginFreeRegistry()
{
    // A function-local static: built on the first call, once even when threads race, and read-only
    // afterwards. Two rows with the same type id would leave only one of them reachable through
    // create().
    static const Registry registry {
        row<HandshakeRequestHandler>(),
        row<TcpPingRequestHandler>(),
        row<LoginRequestHandler>(),
        row<InitConnectionRequestHandler>(),
        // Self-registration, for people without an account.
        row<UserSelfRegistrationRequirementsRequestHandler>(),
        row<IsUserNameAvailableRequestHandler>(),
        row<SendEmailAddressVerificationCodeRequestHandler>(),
        row<CheckEmailAddressVerificationCodeRequestHandler>(),
        row<UserSelfRegistrationRequestHandler>(),
    };
    return registry;
}

// Adding a handler is one row here.
const Registry& userRegistry()
{
    // Kept apart from the login-free table: a type only listed here gets no handler from
    // createLoginFreeRequestHandler, so before login it yields null.
    static const Registry registry {
        row<ServerHealthRequestHandler>(),
        row<SimulateServerCrashRequestHandler>(),
        // Text messages and the reads that keep clients in step.
        row<CreateTextMessageRequestHandler>(),
        row<UpdateTextMessageRequestHandler>(),
        row<DeleteTextMessageRequestHandler>(),
        row<SetIssueAssigneesRequestHandler>(),
        row<TextMessageIdToLastModifiedRequestHandler>(),
        row<TextMessageSummaryChecksumsRequestHandler>(),
        row<TextMessagesInRoomRequestHandler>(),
        row<UsersToRoomsChartRequestHandler>(),
        row<TextMessagePagesRequestHandler>(),
        row<LatestTextMessagesInRoomRequestHandler>(),
        row<TextMessagesRequestHandler>(),
        // Attachments: records, uploads and downloads.
        row<AttachmentFileInfoRequestHandler>(),
        row<UpdateAttachmentStateRequestHandler>(),
        row<SetAttachmentFileChecksumRequestHandler>(),
        row<CreateAttachmentRequestHandler>(),
        row<RenameAttachmentRequestHandler>(),
        row<DeleteAttachmentRequestHandler>(),
        row<MoveAttachmentToAnotherTextMessageRequestHandler>(),
        row<AttachmentsRequestHandler>(),
        row<AttachmentIdToLastModifiedRequestHandler>(),
        row<AttachmentPagesRequestHandler>(),
        row<AttachmentSummaryChecksumsRequestHandler>(),
        row<AppendAttachmentChunkRequestHandler>(),
        row<AttachmentChunkRequestHandler>(),
        row<AttachmentThumbnailRequestHandler>(),
        row<SetAttachmentThumbnailRequestHandler>(),
        // Rooms.
        row<CreatePrivateRoomRequestHandler>(),
        row<CreatePublicRoomRequestHandler>(),
        row<RenamePublicRoomRequestHandler>(),
        row<DeleteRoomRequestHandler>(),
        row<AddUserToPublicRoomRequestHandler>(),
        row<RemoveUserFromPublicRoomRequestHandler>(),
        row<SetPublicRoomModeratorRequestHandler>(),
        row<SetRoomPinnedRequestHandler>(),
        row<SetRoomArchivedRequestHandler>(),
        row<SetRoomNotificationsMutedRequestHandler>(),
        // User accounts.
        row<CreateUserRequestHandler>(),
        row<SetUserNameRequestHandler>(),
        row<SetUserPasswordRequestHandler>(),
        row<SetUserProfileFieldsRequestHandler>(),
        row<SetUserStatusRequestHandler>(),
        row<SetUserAdminRoleRequestHandler>(),
        row<LogoutRequestHandler>(),
        row<UserPicturesChecksumRequestHandler>(),
        row<UserThumbnailsRequestHandler>(),
        // Lookups.
        row<SearchUserRequestHandler>(),
        row<UsersByUserIdsRequestHandler>(),
        row<RoomsByRoomIdsRequestHandler>(),
        row<UserPictureRequestHandler>(),
        row<SetUserPictureRequestHandler>(),
        row<PresenceStatusesRequestHandler>(),
        row<PingTimesRequestHandler>(),
        row<PingScoresRequestHandler>(),
        // The session's own state.
        row<SetTextMessagesReadTimestampsRequestHandler>(),
        row<SetUserSessionSettingsRequestHandler>(),
        row<SetPresenceStatusRequestHandler>(),
        row<SetIdleStateRequestHandler>(),
        // Push settings of mobile sessions, and the administrators' mail check.
        row<SetVoIPDeviceTokenRequestHandler>(),
        row<SetPushNotificationEncryptionKeyRequestHandler>(),
        row<SendTestEmailRequestHandler>(),
        // Rooms in bulk, and the user import.
        row<AddUserToPublicRoomsRequestHandler>(),
        row<ClonePublicRoomRequestHandler>(),
        row<SetAutoAddNewUsersToRoomRequestHandler>(),
        row<SetCanUsersSelfAddToRoomRequestHandler>(),
        row<SetCanUsersSelfRemoveFromRoomRequestHandler>(),
        row<ClearChatHistoryRequestHandler>(),
        row<BroadcastTextMessageRequestHandler>(),
        row<ImportUsersRequestHandler>(),
        // Server options and the test push.
        row<UserSelfRegistrationOptionsRequestHandler>(),
        row<SetUserSelfRegistrationOptionsRequestHandler>(),
        row<SmtpServerOptionsRequestHandler>(),
        row<SetSmtpServerOptionsRequestHandler>(),
        row<PushNotificationOptionsRequestHandler>(),
        row<SetPushNotificationOptionsRequestHandler>(),
        row<ServerSslOptionsRequestHandler>(),
        row<SetServerSslOptionsRequestHandler>(),
        row<DirectoryServerOptionsRequestHandler>(),
        row<SetDirectoryServerOptionsRequestHandler>(),
        row<TestPushNotificationRequestHandler>(),
        // Permission layers, temporary passwords and Web API tokens.
        row<BasicGlobalPermissionsRequestHandler>(),
        row<SetBasicGlobalPermissionsRequestHandler>(),
        row<BasicPublicRoomPermissionsRequestHandler>(),
        row<SetBasicPublicRoomPermissionsRequestHandler>(),
        row<BasicPrivateRoomPermissionsRequestHandler>(),
        row<SetBasicPrivateRoomPermissionsRequestHandler>(),
        row<SetPersonalGlobalPermissionsRequestHandler>(),
        row<SetSpecificRoomPermissionsRequestHandler>(),
        row<SetPersonalRoomPermissionsRequestHandler>(),
        row<ForceUserToChangeItsPasswordRequestHandler>(),
        row<RenewWebApiAccessTokenRequestHandler>(),
        // A user's sessions.
        row<UserSessionInfosRequestHandler>(),
        row<DeleteUserSessionRequestHandler>(),
        // Text message properties and reactions.
        row<SetTextMessageTypeRequestHandler>(),
        row<SetMeetingDateTimeDurationRequestHandler>(),
        row<SetIssueTypeRequestHandler>(),
        row<SetIssueStatusRequestHandler>(),
        row<SetTextMessagePriorityRequestHandler>(),
        row<SetTextMessageUserReactionRequestHandler>(),
        // Crash reports.
        row<ServerCrashReportsRequestHandler>(),
        row<DeleteServerCrashReportsRequestHandler>(),
        // Calls, camera and screen frames, remote control, intercom, nudges.
        row<StartCallRequestHandler>(),
        row<AcceptCallRequestHandler>(),
        row<EndCallRequestHandler>(),
        row<TransmitVideoFrameRequestHandler>(),
        row<TransmitSvcVideoFrameRequestHandler>(),
        row<SendScreenVideoFrameRequestHandler>(),
        row<KeyFrameForScreenSharingRequiredRequestHandler>(),
        row<SetRemoteControlEnabledRequestHandler>(),
        row<SetUserIntercomSummaryRequestHandler>(),
        row<UserIntercomSummariesRequestHandler>(),
        row<SendNudgeRequestHandler>(),
    };
    return registry;
}

// Returns null for a type id the table does not hold, without calling any factory; otherwise the
// new handler from the matching factory.
RequestHandler* create(const Registry& registry, const client_server_protocol::Request& request)
{
    // value() on a missing id returns the given default and adds no entry, so an unknown id, for
    // example one that only the other table lists, gives nullptr here.
    const Factory factory = registry.value(request.type().toInt(), nullptr);
    return factory ? factory(request) : nullptr;
}

// QHash keeps its keys in no defined order, so they are sorted here: keys held as 12, 3, 7 come
// back as 3, 7, 12.
QList<qint16> sortedKeys(const Registry& registry)
{
    QList<qint16> keys = registry.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

} // namespace

// init() runs only when the table held the type, so a null return means nothing was built and
// nothing was initialised.
RequestHandler* createLoginFreeRequestHandler(
    const client_server_protocol::Request& request, HalvetServer* server, const QByteArray& tcpConnectionId)
{
    RequestHandler* handler = create(loginFreeRegistry(), request);
    if (handler)
        handler->init(-1, server, tcpConnectionId, QByteArray());
    return handler;
}

// Same path over the user table, with the caller's user and session ids passed to init(); the
// handler's constructor sees only the request, and everything else arrives through init().
RequestHandler* createUserRequestHandler(const client_server_protocol::Request& request, qint64 userId,
    const QByteArray& userSessionId, HalvetServer* server, const QByteArray& tcpConnectionId)
{
    RequestHandler* handler = create(userRegistry(), request);
    if (handler)
        handler->init(userId, server, tcpConnectionId, userSessionId);
    return handler;
}

// Each call sorts a fresh copy of the keys.
QList<qint16> loginFreeRequestTypeIds()
{
    return sortedKeys(loginFreeRegistry());
}

QList<qint16> userRequestTypeIds()
{
    return sortedKeys(userRegistry());
}

} // namespace network_message_processor_impl
