#include "MessageSamples.h"

#include "impl/NetworkMessageClasses.h"

#include "SampleRecords.h"

using namespace client_server_protocol;

namespace {

RoomPermissions someRoomPermissions()
{
    RoomPermissions permissions;
    permissions.setStateOfKey(1, PermissionState::Granted);
    permissions.setStateOfKey(24, PermissionState::Denied);
    return permissions;
}

GlobalPermissions someGlobalPermissions()
{
    GlobalPermissions permissions;
    permissions.setStateOfKey(2, PermissionState::Denied);
    permissions.setStateOfKey(7, PermissionState::Granted);
    return permissions;
}

UserPicture somePicture()
{
    return UserPicture(42, QByteArray(600, '\x89'), UserPictureProperties(), 1700000000000, 1700000000500);
}

Room someRoom(qint64 roomId)
{
    RoomProperties properties;
    properties.setSpecificRoomPermissions(someRoomPermissions());
    properties.setAutoAddNewUsersToThisRoom(true);
    return Room(roomId, RoomType::Public, "Room " + QString::number(roomId), properties, 1600000000000,
        1600000000001);
}

UserProperties someUserProperties()
{
    UserProperties properties;
    properties.setFirstName("Jane");
    properties.setLastName("Doe");
    properties.setEmailAddress("jane@example.org");
    return properties;
}

UserSessionInfo someSessionInfo(qint64 n)
{
    return UserSessionInfo(QByteArray(16, char('a' + n)), 1700000000000 + n, 0x7f000001, ClientType::iOS);
}

HalvetServerHealth someHealth()
{
    return HalvetServerHealth(1, 2, 3, 4, 5, 6, 7, 8, 12.5, 0.25, 99.75, 9, 10, 11, 12);
}

SmtpServerOptions someSmtpOptions()
{
    return SmtpServerOptions(
        "smtp.example.org", 465, "mailer", "smtp-secret", "noreply@example.org", "Halvet", true, false);
}

ServerSslOptions someSslOptions()
{
    // The key's pass phrase stays empty: responses and events never carry it.
    return ServerSslOptions(true, "-----BEGIN CERTIFICATE-----", "-----BEGIN PRIVATE KEY-----", QString());
}

DirectoryServerOptions someDirectoryOptions(const QString& adminPassword)
{
    return DirectoryServerOptions(true, HostPort("ldap.example.org", 636), true, "cn=admin,dc=example,dc=org",
        adminPassword, "ou=people,dc=example,dc=org", "uid", true, 3600000,
        DirectoryFieldMapping::defaultValue());
}

} // namespace

QList<std::shared_ptr<NetworkMessage>> messageSamples()
{
    const QString longText(300, QLatin1Char('t'));
    const QByteArray checksum = QByteArray::fromHex("a94a8fe5ccb19ba61c4c0873d391e987982fbbd3");
    const EntityPageList pages(
        QList<EntityPage> { EntityPage(1, 50, checksum), EntityPage(51, 70, checksum) });
    const EntityIdToLastModifiedMap lastModified(
        QMap<qint64, qint64> { { 4, 1700 }, { 9, 1800 }, { 12, 1900 } });
    const QMap<qint64, QByteArray> roomChecksums { { 5, checksum }, { 9, QByteArray() } };
    const UsersToRoomsChart chart(42, { { 1, 100 }, { 42, 200 } }, { { 7, 300 } },
        UserToRoomRelationSet({ sampleRelation(42, 7, true), sampleRelation(1, 7) }));
    PingTimes pingTimes;
    pingTimes.insert(9, { 10, 20, 30 });
    pingTimes.insert(4, {});
    QMultiMap<qint64, PingScore> pingScores;
    pingScores.insert(9, PingScore(15, 3));
    pingScores.insert(-4, PingScore(-1, 32767));
    const UserIntercomSummary intercom(7, { 1, 2 }, {}, { 3 }, { 4, 5, 6 });
    QMap<qint64, QByteArray> thumbnails;
    thumbnails.insert(4, QByteArray(300, 'y'));
    thumbnails.insert(9, QByteArray::fromHex("ff00"));
    const SvcVideoFrame svcFrame(12, true,
        { SvcVideoFrameLayer(QSize(320, 180), 1, QByteArray(600, 'a')),
            SvcVideoFrameLayer(QSize(1280, 720), 2, QByteArray(900, 'b')) },
        QSize(1280, 720));
    const HalvetVideoFrame videoFrame(VideoCodingFormat::H264, QByteArray(2000, 'v'), 0, true, 40, 1000, 960,
        QSize(1, 90000), QByteArray(16, 'x'));

    return {
        // Login and logout.
        std::make_shared<LoginRequest>(3, "jdoe", "pw", ClientType::MacOS, "token", true),
        std::make_shared<LoginResponse>(4, LoginResponseStatus::Success, QByteArray(1024, 's'), 42, true),
        std::make_shared<LogoutRequest>(5),
        std::make_shared<LogoutResponse>(6, ResponseError("denied")),
        std::make_shared<ServerErrorEvent>("Login required"),

        // Text messages and synchronisation.
        std::make_shared<CreateTextMessageRequest>(7, 22, 9, TextMessageType::Meeting,
            TextMarkupType::TextHtml, longText, TextMessageProperties().toByteArray()),
        std::make_shared<CreateTextMessageResponse>(8, 1234),
        std::make_shared<UpdateTextMessageRequest>(9, 1234, TextMessageType::Issue, TextMarkupType::TextCode,
            longText, TextMessageProperties().toByteArray()),
        std::make_shared<UpdateTextMessageResponse>(10, ResponseError("not yours")),
        std::make_shared<DeleteTextMessageRequest>(11, 1234),
        std::make_shared<DeleteTextMessageResponse>(12, ResponseError("gone")),
        std::make_shared<SetTextMessagesReadTimestampsRequest>(
            13, QList<qint64> { 9, 3, 9 }, QList<qint64> { 1700, 1600, 1800 }),
        std::make_shared<SetTextMessagesReadTimestampsResponse>(14, ResponseError()),
        std::make_shared<SetIssueAssigneesRequest>(15, 1234, QList<qint64> { 3, 5, 7 }),
        std::make_shared<SetIssueAssigneesResponse>(16, ResponseError("no issue")),
        std::make_shared<TextMessagesInRoomRequest>(17, 22, 9, 500, 50, TextMessagesInRoomRequest::Next),
        std::make_shared<TextMessagesInRoomResponse>(18, 22, 9,
            TextMessageSet({ sampleTextMessage(4), sampleTextMessage(3, longText) }),
            AttachmentSet({ sampleAttachment(8, 4) }),
            TextMessagesInRoomResponse::CommentCountByMessageId { { 3, 2 }, { 4, 0 } }),
        std::make_shared<TextMessageSummaryChecksumsRequest>(19, 25),
        std::make_shared<TextMessageSummaryChecksumsResponse>(20, roomChecksums),
        std::make_shared<TextMessagePagesResponse>(21, 22, pages),
        std::make_shared<TextMessageIdToLastModifiedRequest>(22, 22, EntityIdRange(40, 10)),
        std::make_shared<TextMessageIdToLastModifiedResponse>(23, 22, EntityIdRange(1, 20), lastModified),
        std::make_shared<AttachmentSummaryChecksumsRequest>(24, 30),
        std::make_shared<AttachmentSummaryChecksumsResponse>(25, roomChecksums),
        std::make_shared<AttachmentPagesRequest>(26, 22, 15),
        std::make_shared<AttachmentPagesResponse>(27, 22, pages),
        std::make_shared<AttachmentIdToLastModifiedRequest>(28, 22, EntityIdRange(1, 99)),
        std::make_shared<AttachmentIdToLastModifiedResponse>(29, 22, EntityIdRange(1, 99), lastModified),
        std::make_shared<UsersToRoomsChartRequest>(30, checksum),
        std::make_shared<UsersToRoomsChartResponse>(31, chart),

        // Rooms.
        std::make_shared<RoomsByRoomIdsRequest>(10, QList<qint64> { 3, 5, 8 }),
        std::make_shared<RoomsByRoomIdsResponse>(9, RoomSet({ someRoom(3), someRoom(5) }),
            UserToRoomRelationSet({ sampleRelation(1, 3), sampleRelation(1, 5), sampleRelation(2, 5) })),
        std::make_shared<CreatePublicRoomRequest>(11, QString(400, QLatin1Char('r'))),
        std::make_shared<CreatePublicRoomResponse>(12, 77),
        std::make_shared<CreatePrivateRoomRequest>(13, 8),
        std::make_shared<CreatePrivateRoomResponse>(14, ResponseError("No such user")),
        std::make_shared<DeleteRoomRequest>(15, 77),
        std::make_shared<DeleteRoomResponse>(16, ResponseError("denied")),
        std::make_shared<RenamePublicRoomRequest>(17, 77, "Kitchen"),
        std::make_shared<RenamePublicRoomResponse>(18, ResponseError()),
        std::make_shared<SetRoomArchivedRequest>(19, 77, true),
        std::make_shared<SetRoomArchivedResponse>(20, ResponseError("x")),
        std::make_shared<SetRoomPinnedRequest>(21, 77, true),
        std::make_shared<SetRoomPinnedResponse>(22, ResponseError()),
        std::make_shared<SetRoomNotificationsMutedRequest>(23, 77, true),
        std::make_shared<SetRoomNotificationsMutedResponse>(24, ResponseError("y")),
        std::make_shared<SetPublicRoomModeratorRequest>(25, 77, 8, true),
        std::make_shared<SetPublicRoomModeratorResponse>(26, ResponseError()),
        std::make_shared<AddUserToPublicRoomRequest>(27, 8, 77),
        std::make_shared<AddUserToPublicRoomResponse>(28, ResponseError("full")),
        std::make_shared<RemoveUserFromPublicRoomRequest>(29, 8, 77),
        std::make_shared<RemoveUserFromPublicRoomResponse>(30, ResponseError()),

        // Permissions and the access token.
        std::make_shared<BasicGlobalPermissionsRequest>(40),
        std::make_shared<BasicGlobalPermissionsResponse>(41, someGlobalPermissions()),
        std::make_shared<SetBasicGlobalPermissionsRequest>(42, someGlobalPermissions()),
        std::make_shared<SetBasicGlobalPermissionsResponse>(43, ResponseError("z")),
        std::make_shared<BasicPublicRoomPermissionsRequest>(44),
        std::make_shared<BasicPublicRoomPermissionsResponse>(45, someRoomPermissions()),
        std::make_shared<SetBasicPublicRoomPermissionsRequest>(46, someRoomPermissions()),
        std::make_shared<SetBasicPublicRoomPermissionsResponse>(47, ResponseError()),
        std::make_shared<BasicPrivateRoomPermissionsRequest>(48),
        std::make_shared<BasicPrivateRoomPermissionsResponse>(49, someRoomPermissions()),
        std::make_shared<SetBasicPrivateRoomPermissionsRequest>(50, someRoomPermissions()),
        std::make_shared<SetBasicPrivateRoomPermissionsResponse>(51, ResponseError("w")),
        std::make_shared<RenewWebApiAccessTokenRequest>(52, 8, 1800000000000),
        std::make_shared<RenewWebApiAccessTokenResponse>(
            53, QByteArray::fromHex("00112233445566778899aabbccddeeff")),

        // Health, ping and intercom.
        std::make_shared<ServerHealthRequest>(60),
        std::make_shared<ServerHealthResponse>(
            61, someHealth(), "1.2.3", qint16(21), qint16(22), 123456789, 17, 5),
        std::make_shared<UserIntercomSummariesRequest>(62),
        std::make_shared<UserIntercomSummariesResponse>(
            63, QList<UserIntercomSummary> { intercom, intercom }),
        std::make_shared<PingScoresRequest>(64),
        std::make_shared<PingScoresResponse>(65, pingScores),
        std::make_shared<PingTimesRequest>(66, 32),
        std::make_shared<PingTimesResponse>(67, pingTimes),

        // Presence, calls, nudges and screen sharing.
        std::make_shared<PresenceStatusChangedEvent>(QMap<qint64, PresenceStatus> {
            { 12, PresenceStatus::Available }, { 40, PresenceStatus::BusyMeeting } }),
        std::make_shared<ScreenSharingFinishedEvent>(77, 8),
        std::make_shared<StartCallRequest>(70, QByteArray::fromHex("0aff"), 77, 8),
        std::make_shared<StartCallResponse>(71, ResponseError("No network connection to the callee")),
        std::make_shared<SendNudgeRequest>(72, 77, QList<qint64> { 3, 8 }),
        std::make_shared<SendNudgeResponse>(73, ResponseError()),
        std::make_shared<NudgeEvent>(77, 8),
        std::make_shared<RemoteControlEnabledEvent>(8, 77, QList<qint64> { 2, 9 }),

        // User pictures.
        std::make_shared<UserPicturesChecksumRequest>(80),
        std::make_shared<UserPicturesChecksumResponse>(81, QByteArray::fromHex("01ab"), QByteArray(20, 'c')),
        std::make_shared<UserPictureRequest>(82, 42, 1700000000000),
        std::make_shared<UserPictureResponse>(83, UserPictureResponse::CreatedOrUpdated, 42, somePicture()),
        std::make_shared<UserThumbnailsRequest>(84, QList<qint64> { 4, 9 }),
        std::make_shared<UserThumbnailsResponse>(85, thumbnails),

        // Attachments.
        std::make_shared<AttachmentUploadProgressEvent>(501, 65536),
        std::make_shared<CreateAttachmentRequest>(90, 77, -1, "report.pdf", 123456),
        std::make_shared<CreateAttachmentResponse>(91, sampleAttachment(501)),
        std::make_shared<AttachmentsRequest>(92, QList<qint64> { 2, 9 }),
        std::make_shared<AttachmentsResponse>(
            93, AttachmentSet({ sampleAttachment(2), sampleAttachment(9) })),
        std::make_shared<RenameAttachmentRequest>(94, 501, "final.pdf"),
        std::make_shared<RenameAttachmentResponse>(95, ResponseError("denied")),
        std::make_shared<DeleteAttachmentRequest>(96, 501),
        std::make_shared<DeleteAttachmentResponse>(97, ResponseError()),
        std::make_shared<MoveAttachmentToAnotherTextMessageRequest>(98, 501, 601),
        std::make_shared<MoveAttachmentToAnotherTextMessageResponse>(99, ResponseError("gone")),

        // Users.
        std::make_shared<CreateUserRequest>(100, "jdoe", "s3cret", someUserProperties()),
        std::make_shared<CreateUserResponse>(101, ResponseError(), sampleUser(8)),
        std::make_shared<UsersByUserIdsRequest>(102, QList<qint64> { 3, 8 }),
        std::make_shared<UsersByUserIdsResponse>(103, UserSet({ sampleUser(3), sampleUser(8) })),
        std::make_shared<SetUserNameRequest>(104, 8, "janed"),
        std::make_shared<SetUserNameResponse>(105, ResponseError("taken"), 8),
        std::make_shared<SetUserPasswordRequest>(106, 8, "old", "new-and-long"),
        std::make_shared<SetUserPasswordResponse>(107, ResponseError(), 8),
        std::make_shared<SetUserProfileFieldsRequest>(108, 8, someUserProperties()),
        std::make_shared<SetUserProfileFieldsResponse>(109, ResponseError()),
        std::make_shared<SetUserAdminRoleRequest>(110, 8, true),
        std::make_shared<SetUserAdminRoleResponse>(111, ResponseError("last admin")),
        std::make_shared<SetUserStatusRequest>(112, 8, UserStatus::DeletionInProgress),
        std::make_shared<SetUserStatusResponse>(113, ResponseError()),

        // Server options.
        std::make_shared<SmtpServerOptionsRequest>(120),
        std::make_shared<SmtpServerOptionsResponse>(121, ResponseError(), someSmtpOptions()),
        std::make_shared<SetSmtpServerOptionsRequest>(122, someSmtpOptions()),
        std::make_shared<SetSmtpServerOptionsResponse>(123, ResponseError("bad host")),
        std::make_shared<SmtpServerOptionsChangedEvent>(someSmtpOptions()),
        std::make_shared<SendTestEmailRequest>(124, "admin@example.org"),
        std::make_shared<SendTestEmailResponse>(125, "Connection refused"),
        std::make_shared<PushNotificationOptionsRequest>(126),
        std::make_shared<PushNotificationOptionsResponse>(
            127, ResponseError(), PushNotificationOptions(true)),
        std::make_shared<SetPushNotificationOptionsRequest>(128, PushNotificationOptions(false)),
        std::make_shared<SetPushNotificationOptionsResponse>(129, ResponseError()),
        std::make_shared<PushNotificationOptionsChangedEvent>(PushNotificationOptions(true)),
        std::make_shared<TestPushNotificationRequest>(130, TestPushNotificationTarget::AllUsers),
        std::make_shared<TestPushNotificationResponse>(131, ResponseError("no devices")),
        std::make_shared<ServerSslOptionsRequest>(132),
        std::make_shared<ServerSslOptionsResponse>(133, ResponseError(), someSslOptions()),
        std::make_shared<SetServerSslOptionsRequest>(
            134, ServerSslOptions(true, "cert", "key", "pass phrase"), true),
        std::make_shared<SetServerSslOptionsResponse>(135, ResponseError("key does not match")),
        std::make_shared<ServerSslOptionsChangedEvent>(someSslOptions()),
        std::make_shared<DirectoryServerOptionsRequest>(136),
        std::make_shared<DirectoryServerOptionsResponse>(
            137, ResponseError(), someDirectoryOptions(QString())),
        std::make_shared<SetDirectoryServerOptionsRequest>(138, someDirectoryOptions("ldap-secret"), true),
        std::make_shared<SetDirectoryServerOptionsResponse>(139, ResponseError()),
        std::make_shared<DirectoryServerOptionsChangedEvent>(someDirectoryOptions(QString())),

        // Permission layers and temporary passwords.
        std::make_shared<ForceUserToChangeItsPasswordRequest>(140, 8),
        std::make_shared<ForceUserToChangeItsPasswordResponse>(141, ResponseError(), 8, "Tmp-4711-pass"),
        std::make_shared<SetPersonalRoomPermissionsRequest>(142, 8, 77, someRoomPermissions()),
        std::make_shared<SetPersonalRoomPermissionsResponse>(143, ResponseError("no such room")),
        std::make_shared<SetPersonalGlobalPermissionsRequest>(144, 8, someGlobalPermissions()),
        std::make_shared<SetPersonalGlobalPermissionsResponse>(145, ResponseError()),
        std::make_shared<SetSpecificRoomPermissionsRequest>(146, 77, someRoomPermissions()),
        std::make_shared<SetSpecificRoomPermissionsResponse>(147, ResponseError("denied")),
        std::make_shared<BasicGlobalPermissionsChangedEvent>(someGlobalPermissions()),
        std::make_shared<BasicPublicRoomPermissionsChangedEvent>(someRoomPermissions()),
        std::make_shared<BasicPrivateRoomPermissionsChangedEvent>(someRoomPermissions()),

        // Text-message properties.
        std::make_shared<SetMeetingDateTimeDurationRequest>(
            150, 1234, DateTimeDuration(1700000000000, 3600000)),
        std::make_shared<SetMeetingDateTimeDurationResponse>(151, ResponseError("not a meeting")),
        std::make_shared<SetIssueTypeRequest>(152, 1234, IssueType::Bug),
        std::make_shared<SetIssueTypeResponse>(153, ResponseError()),
        std::make_shared<SetIssueStatusRequest>(154, 1234, IssueStatus::Declined),
        std::make_shared<SetIssueStatusResponse>(
            155, ResponseError("TextMessage not found by textMessageId=1234")),
        std::make_shared<SetTextMessagePriorityRequest>(156, 1234, TextMessagePriority::Blocker),
        std::make_shared<SetTextMessagePriorityResponse>(157, ResponseError()),
        std::make_shared<SetTextMessageTypeRequest>(158, 1234, TextMessageType::Meeting),
        std::make_shared<SetTextMessageTypeResponse>(159, ResponseError("x")),
        std::make_shared<SetTextMessageUserReactionRequest>(160, 1234, QString::fromUtf8("\xf0\x9f\x91\x8d")),
        std::make_shared<SetTextMessageUserReactionResponse>(161, ResponseError()),

        // Crash reports.
        std::make_shared<ServerCrashReportsRequest>(162, 10),
        std::make_shared<ServerCrashReportsResponse>(
            163,
            QStringList { "File: /tmp/crash-1.log\r\n\r\n" + longText, "File: /tmp/crash-2.log\r\n\r\n" }),
        std::make_shared<DeleteServerCrashReportsRequest>(164),
        std::make_shared<DeleteServerCrashReportsResponse>(165, ResponseError()),

        // User search and pictures.
        std::make_shared<SearchUserRequest>(166, "ann"),
        std::make_shared<SearchUserResponse>(
            167, QList<User> { sampleUser(9, QString()), sampleUser(3, QString()) }),
        std::make_shared<SetUserPictureRequest>(168, 42, QByteArray(600, '\x89'), UserPictureProperties()),
        std::make_shared<SetUserPictureResponse>(169, ResponseError("User not found by userId=42.")),

        // Attachment transfer.
        std::make_shared<AttachmentFileInfoRequest>(170, 501),
        std::make_shared<AttachmentFileInfoResponse>(171, 501, true, 65536),
        std::make_shared<UpdateAttachmentStateRequest>(
            172, 501, AttachmentState::ChecksumVerificationOnServerSideInProgress),
        std::make_shared<UpdateAttachmentStateResponse>(173, ResponseError("wrong state")),
        std::make_shared<SetAttachmentFileChecksumRequest>(174, 501, checksum),
        std::make_shared<SetAttachmentFileChecksumResponse>(175, ResponseError()),
        std::make_shared<AppendAttachmentChunkRequest>(176, 501, 65536, QByteArray(400, 'c')),
        std::make_shared<AppendAttachmentChunkResponse>(
            177, 501, AppendAttachmentChunkError::WrongChunkOffsetError),
        std::make_shared<AttachmentChunkRequest>(178, 501, 1024000, 512000),
        std::make_shared<AttachmentChunkResponse>(179, ResponseError(), 501, 1024000, QByteArray(400, 'd')),
        std::make_shared<AttachmentThumbnailRequest>(180, 501),
        std::make_shared<AttachmentThumbnailResponse>(181, ResponseError(), 501, QByteArray(300, 'p')),
        std::make_shared<SetAttachmentThumbnailRequest>(182, 501, QByteArray(300, 'q')),
        std::make_shared<SetAttachmentThumbnailResponse>(183, ResponseError("too big")),

        // Content events.
        std::make_shared<TextMessageCreatedEvent>(sampleTextMessage(4, longText)),
        std::make_shared<TextMessageUpdatedEvent>(sampleTextMessage(5)),
        std::make_shared<TextMessageDeletedEvent>(1234),
        std::make_shared<AttachmentCreatedEvent>(sampleAttachment(501)),
        std::make_shared<AttachmentUpdatedEvent>(sampleAttachment(502)),
        std::make_shared<AttachmentDeletedEvent>(501),
        std::make_shared<UserPictureChangedEvent>(somePicture()),
        // Connection set-up.
        std::make_shared<HandshakeRequest>(
            120, 21, HostPort("chat.example.org", 443), QList<qint16> { 1, 5, 32512 }),
        std::make_shared<HandshakeResponse>(121, ResponseError("Unsupported protocol version"), qint16(21),
            qint16(21), HostPort("other.example.org", 8443), QByteArray::fromHex("c0ffee"),
            QList<qint16> { 0, 1, 2, 32512 }),
        std::make_shared<TcpPingRequest>(122, 1700000000000, qint16(35)),
        std::make_shared<TcpPingResponse>(123, 1700000000000, 1700000000020),
        std::make_shared<InitConnectionRequest>(124, QByteArray(32, 's')),
        std::make_shared<InitConnectionResponse>(125, InitConnectionResponse::UserSessionNotFoundError),
        std::make_shared<UdpCryptKeyChangedEvent>(QByteArray(32, 'k')),
        std::make_shared<UdpPingRequest>(126),
        std::make_shared<UdpPingResponse>(127, ResponseError()),
        std::make_shared<SimulateServerCrashRequest>(128, qint8(1)),
        std::make_shared<SimulateServerCrashResponse>(129, ResponseError("denied")),

        // Self-registration.
        std::make_shared<UserSelfRegistrationRequirementsRequest>(130),
        std::make_shared<UserSelfRegistrationRequirementsResponse>(131, true, true),
        std::make_shared<IsUserNameAvailableRequest>(132, "newbie"),
        std::make_shared<IsUserNameAvailableResponse>(133, true),
        std::make_shared<SendEmailAddressVerificationCodeRequest>(134, "newbie", "newbie@example.org"),
        std::make_shared<SendEmailAddressVerificationCodeResponse>(
            135, SendEmailAddressVerificationCodeError::EmailSendingError, "550"),
        std::make_shared<CheckEmailAddressVerificationCodeRequest>(
            136, "newbie", "newbie@example.org", "123456"),
        std::make_shared<CheckEmailAddressVerificationCodeResponse>(137, true),
        std::make_shared<UserSelfRegistrationRequest>(
            138, "newbie", "Secret-42", "newbie@example.org", "123456"),
        std::make_shared<UserSelfRegistrationResponse>(139, UserSelfRegistrationError::InvalidPassword),
        std::make_shared<UserSelfRegistrationOptionsRequest>(140),
        std::make_shared<UserSelfRegistrationOptionsResponse>(
            141, ResponseError(), UserSelfRegistrationOptions(true, false)),
        std::make_shared<SetUserSelfRegistrationOptionsRequest>(142, UserSelfRegistrationOptions(true, true)),
        std::make_shared<SetUserSelfRegistrationOptionsResponse>(143, ResponseError("denied")),
        std::make_shared<UserSelfRegistrationOptionsChangedEvent>(UserSelfRegistrationOptions(false, true)),

        // Text-message paging.
        std::make_shared<TextMessagePagesRequest>(150, 22, 25),
        std::make_shared<LatestTextMessagesInRoomRequest>(151, 22, 3, 100),
        std::make_shared<LatestTextMessagesInRoomResponse>(152, 22,
            TextMessageSet({ sampleTextMessage(4), sampleTextMessage(5, longText) }),
            AttachmentSet({ sampleAttachment(8, 4), sampleAttachment(9, 5) })),
        std::make_shared<TextMessagesRequest>(153, QList<qint64> { 3, 7, 4000000000 }),
        std::make_shared<TextMessagesResponse>(
            154, TextMessageSet({ sampleTextMessage(3), sampleTextMessage(7) })),

        // Sessions, presence and idle state.
        std::make_shared<SetUserSessionSettingsRequest>(160, UserSessionSettings(true, false, true)),
        std::make_shared<SetUserSessionSettingsResponse>(161, ResponseError()),
        std::make_shared<SetPresenceStatusRequest>(162, PresenceStatus::BusyWorking),
        std::make_shared<SetPresenceStatusResponse>(163, ResponseError("x")),
        std::make_shared<SetIdleStateRequest>(164, true),
        std::make_shared<SetIdleStateResponse>(165, ResponseError()),
        std::make_shared<PresenceStatusesRequest>(166, QList<qint64> { 2, 7 }),
        std::make_shared<PresenceStatusesResponse>(167,
            QMap<qint64, PresenceStatus> { { 2, PresenceStatus::Away }, { 7, PresenceStatus::Available } }),
        std::make_shared<UserSessionInfosRequest>(168, 8),
        std::make_shared<UserSessionInfosResponse>(
            169, ResponseError(), 8, UserSessionInfoList { someSessionInfo(1), someSessionInfo(2) }),
        std::make_shared<DeleteUserSessionRequest>(170, QByteArray(16, 'h')),
        std::make_shared<DeleteUserSessionResponse>(171, ResponseError("No such session")),
        std::make_shared<UserSessionCreatedEvent>(someSessionInfo(3)),
        std::make_shared<UserSessionDeletedEvent>(QByteArray(16, 'd')),
        std::make_shared<UserSessionInfoUpdatedEvent>(someSessionInfo(4)),

        // Room administration.
        std::make_shared<AddUserToPublicRoomsRequest>(180, 8, QList<qint64> { 4, 9 }),
        std::make_shared<AddUserToPublicRoomsResponse>(181, ResponseError(), QList<qint64> { 9, 4 }),
        std::make_shared<ClonePublicRoomRequest>(182, 77, "Kitchen II"),
        std::make_shared<ClonePublicRoomResponse>(183, 78),
        std::make_shared<SetCanUsersSelfRemoveFromRoomRequest>(184, 77, true),
        std::make_shared<SetCanUsersSelfRemoveFromRoomResponse>(185, ResponseError()),
        std::make_shared<SetCanUsersSelfAddToRoomRequest>(186, 77, true),
        std::make_shared<SetCanUsersSelfAddToRoomResponse>(187, ResponseError("y")),
        std::make_shared<SetAutoAddNewUsersToRoomRequest>(188, 77, true),
        std::make_shared<SetAutoAddNewUsersToRoomResponse>(189, ResponseError()),
        std::make_shared<ImportUsersRequest>(190,
            QList<UserToImport> { UserToImport("jdoe", "s3cret", UserStatus::Active, true,
                                      someUserProperties(), { 3, 5 }, { 5 }),
                UserToImport("rroe", "hunter2", UserStatus::Suspended, false, UserProperties(), {}, {}) }),
        std::make_shared<ImportUsersResponse>(191, ResponseError("The userName required")),
        std::make_shared<ClearChatHistoryRequest>(192, 77, TimeRange(1000, 2000)),
        std::make_shared<ClearChatHistoryResponse>(193, ResponseError()),
        std::make_shared<BroadcastTextMessageRequest>(194,
            TextMessageBroadcastRecipients({ 3, 8 }, false, { 77 }, true), TextMessageType::Issue,
            TextMarkupType::TextMarkdown, longText, TextMessageProperties().toByteArray()),
        std::make_shared<BroadcastTextMessageResponse>(195, ResponseError()),
        std::make_shared<DataSyncRequiredEvent>(false),

        // Invites.
        std::make_shared<SendInviteRequest>(200, 77, 8),
        std::make_shared<SendInviteResponse>(201, ResponseError("Not supported")),
        std::make_shared<InviteReceivedEvent>(77, 3),
        std::make_shared<AcceptInviteRequest>(202, 77, 3),
        std::make_shared<AcceptInviteResponse>(203, ResponseError()),
        std::make_shared<InviteAcceptedEvent>(77, 8),
        std::make_shared<DeclineInviteRequest>(204, 77, 3),
        std::make_shared<DeclineInviteResponse>(205, ResponseError("x")),
        std::make_shared<InviteDeclinedEvent>(77, 8),

        // Calls.
        std::make_shared<EndCallRequest>(210, QByteArray::fromHex("0aff10")),
        std::make_shared<EndCallResponse>(211, ResponseError("No such call")),
        std::make_shared<AcceptCallRequest>(212, QByteArray(300, 'c')),
        std::make_shared<AcceptCallResponse>(213, ResponseError("Network connection to the caller was lost")),
        std::make_shared<IncomingCallEvent>(QByteArray::fromHex("0aff10"), 77, 8),
        std::make_shared<CallAcceptedEvent>(QByteArray::fromHex("0aff10")),
        std::make_shared<CallEndedEvent>(QByteArray::fromHex("0aff10"), CallEndReason::DeclinedElsewhere),
        std::make_shared<SetVoIPDeviceTokenRequest>(214, QString(300, QLatin1Char('v'))),
        std::make_shared<SetVoIPDeviceTokenResponse>(215, ResponseError()),
        std::make_shared<SetPushNotificationEncryptionKeyRequest>(216, QByteArray(32, '\x5a')),
        std::make_shared<SetPushNotificationEncryptionKeyResponse>(217, ResponseError("x")),

        // Media frames.
        std::make_shared<TransmitAudioFrameCommand>(QByteArray(400, '\x11')),
        std::make_shared<AudioFrameEvent>(8, 3, QByteArray(400, '\x11')),
        std::make_shared<TransmitSvcVideoFrameRequest>(220, svcFrame),
        std::make_shared<TransmitSvcVideoFrameResponse>(220, 1700000000123),
        std::make_shared<SvcVideoFrameEvent>(5, 8, svcFrame),
        std::make_shared<SvcVideoFrameEventConfirmationCommand>(5, 1700000000456),
        std::make_shared<TransmitVideoFrameRequest>(221, videoFrame),
        std::make_shared<TransmitVideoFrameResponse>(221),
        std::make_shared<VideoFrameEvent>(8, videoFrame),
        std::make_shared<SendScreenVideoFrameRequest>(222, 77, QByteArray(700, 's')),
        std::make_shared<SendScreenVideoFrameResponse>(222, ResponseError("Not allowed")),
        std::make_shared<ScreenVideoFrameEvent>(77, 8, QByteArray(700, 's')),
        std::make_shared<KeyFrameForScreenSharingRequiredRequest>(223, 77, 8),
        std::make_shared<KeyFrameForScreenSharingRequiredResponse>(223, ResponseError()),
        std::make_shared<KeyFrameForScreenSharingRequiredEvent>(77),
        std::make_shared<NotifyScreenSharingFinishedCommand>(77),

        // Intercom and remote control.
        std::make_shared<SetUserIntercomSummaryRequest>(
            230, QList<qint64> { 1, 2 }, QList<qint64> {}, QList<qint64> { 3 }, QList<qint64> { 4, 5, 6 }),
        std::make_shared<SetUserIntercomSummaryResponse>(230, ResponseError("denied")),
        std::make_shared<UserIntercomSummaryUpdatedEvent>(intercom),
        std::make_shared<SetRemoteControlEnabledRequest>(231, 77, QList<qint64> { 2, 9 }),
        std::make_shared<SetRemoteControlEnabledResponse>(231, ResponseError()),
        std::make_shared<RemoteUserInputEvent>(77, 2, 8, QByteArray(300, 'i')),

        // Broadcasts.
        std::make_shared<CameraSnapshotBroadcast>(8, QByteArray(1200, '\xd8')),
        std::make_shared<AttachmentChecksumCalculationProgressBroadcast>(40, 65536),
        std::make_shared<TypingStateBroadcast>(8, 77, true, 1234),
    };
}
