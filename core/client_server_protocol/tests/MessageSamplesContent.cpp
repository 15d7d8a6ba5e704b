/*
 * Supplies samples for permission layers and temporary passwords, text-message properties, crash
 * reports, user search and pictures, attachment transfer, content events, connection set-up,
 * self-registration and text-message paging. Like the other group methods it returns a new list
 * built with make_shared. It reads the shared longText and checksum members and helper builders
 * such as sampleTextMessage, sampleAttachment, sampleUser, somePicture and the permission
 * builders. Events take no request id, only their payload, while each request and response starts
 * with one.
 */
#include "MessageSampleGroups.h"

namespace message_samples {

// Request ids here are not one sequence: the connection, self-registration and paging sections
// restart at 120, 130 and 150. So 140 to 143 and 150 to 154 each appear twice in this list, once
// in the permission or property section and once later. Only the value read back matters to the
// tests, so the repeats are harmless.
QList<std::shared_ptr<NetworkMessage>>
SampleMessageGroups::layerPropertyTransferAndRegistrationMessages() const
{
    // Several arguments push the reader. TextMessagesRequest includes 4000000000, above 2^31 − 1,
    // so the id list must keep 64-bit values. SetTextMessageUserReactionRequest passes a four-byte
    // UTF-8 character, which QString holds as two UTF-16 units. The second crash report ends right
    // after its blank line, giving an empty text after the header. SearchUserResponse lists user 9
    // before 3. HandshakeRequest and HandshakeResponse hold qint16 lists that reach 32512.
    // AttachmentChunkResponse and AttachmentThumbnailResponse combine an empty ResponseError with
    // a filled payload.
    return {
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
        std::make_shared<ServerCrashReportsResponse>(163,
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
    };
}

} // namespace message_samples
