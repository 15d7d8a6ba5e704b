/*
 * Supplies samples for sessions, presence and idle state, room administration, invites, calls,
 * media frames, intercom, remote control and broadcasts. Media messages reuse the svcFrame and
 * videoFrame members, so a request and its event carry the same frame, and
 * UserIntercomSummaryUpdatedEvent reuses intercom. In the media and intercom sections each
 * response has the same request id as its request (220, 221, 222, 223, 230, 231), while earlier
 * sections give the response the next number.
 */
#include "MessageSampleGroups.h"

namespace message_samples {

// AddUserToPublicRoomsRequest sends rooms {4, 9} and its response returns {9, 4}.
// SetUserIntercomSummaryRequest gets the same four lists as the intercom member, including an
// empty second list. ImportUsersRequest pairs a full user (properties and room lists {3, 5} and
// {5}) with one whose UserProperties and both room lists are empty, so empty nested values inside
// a list item also round-trip.
QList<std::shared_ptr<NetworkMessage>> SampleMessageGroups::sessionAdministrationCallAndMediaMessages() const
{
    // The call id 0aff10 is shared by EndCallRequest, IncomingCallEvent, CallAcceptedEvent and
    // CallEndedEvent, while AcceptCallRequest uses a 300-byte id. TransmitAudioFrameCommand and
    // AudioFrameEvent carry the same 400-byte payload, and the screen-sharing request and event
    // the same 700-byte one. svcFrame holds two layers, 320x180 with 600 bytes and 1280x720 with
    // 900 bytes, so a list of layers of different sizes is written and read back.
    return {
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

} // namespace message_samples
