/*
 * Supplies samples for server health, ping and intercom summaries, presence, calls, nudges and
 * screen sharing, user pictures, attachments, users and the server option sets. It reads the
 * pingScores, pingTimes, thumbnails and intercom members and builders such as someHealth,
 * someUserProperties and the option helpers. Each option kind appears as a plain request, a
 * response with a value, a set request, a set response and, for most of them, a changed event
 * carrying the same helper's value.
 */
#include "MessageSampleGroups.h"

namespace message_samples {

// The maps passed here cover unusual keys and values: pingScores has key -4 with score (-1,
// 32767), and thumbnails maps 4 to 300 bytes and 9 to two bytes. UserIntercomSummariesResponse
// lists the same summary twice, so duplicates in a plain list are kept. CreateAttachmentRequest
// passes -1 as its third argument, a negative value beside positive ids.
QList<std::shared_ptr<NetworkMessage>> SampleMessageGroups::healthPresenceUserAndOptionMessages() const
{
    // someDirectoryOptions gets an empty string in the response and the changed event and a
    // non-empty string only in SetDirectoryServerOptionsRequest. SetServerSslOptionsRequest builds
    // its ServerSslOptions inline rather than with someSslOptions. ServerHealthResponse mixes a
    // version string, two qint16 values and three integers. SendTestEmailResponse takes a bare
    // string rather than a ResponseError.
    return {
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
    };
}

} // namespace message_samples
