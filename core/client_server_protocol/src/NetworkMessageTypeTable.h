#pragma once

// The client protocol's message types: one row per type, in ascending order of
// id. Everything that depends on the set of types (the enumeration, names,
// compressibility, the factory, clone and error-response switches) is expanded
// from this list, so a type is described in exactly one place.
//
// Columns:
//   id        the 16-bit type id on the wire
//   name      the type's name, which is also the name of its message class
//   kind      Request, Response, or OneWay (events, broadcasts and commands,
//             which derive directly from NetworkMessage)
//   body      Compressible, or Raw for media payloads that do not compress
//             (pictures, thumbnails, snapshots, audio, video, screen frames)
//   error     for requests: whether a refused request is answered by its own
//             response type carrying the error (WithErrorResponse), or by a
//             ServerErrorEvent (NoErrorResponse)
//
// The compile-time checks in NetworkMessageType.cpp hold the list to its
// invariants (ascending ids, kinds matching names, every request paired with
// its response).

// clang-format off
#define HALVET_NETWORK_MESSAGE_TYPES(ROW) \
    ROW(  1, HandshakeRequest,                               Request,  Compressible, WithErrorResponse) \
    ROW(  2, HandshakeResponse,                              Response, Compressible, NoErrorResponse) \
    ROW(  3, TcpPingRequest,                                 Request,  Compressible, WithErrorResponse) \
    ROW(  4, TcpPingResponse,                                Response, Compressible, NoErrorResponse) \
    ROW(  6, InitConnectionResponse,                         Response, Compressible, NoErrorResponse) \
    ROW(  7, LoginRequest,                                   Request,  Compressible, WithErrorResponse) \
    ROW(  8, LoginResponse,                                  Response, Compressible, NoErrorResponse) \
    ROW(  9, SetUserSessionSettingsRequest,                  Request,  Compressible, WithErrorResponse) \
    ROW( 10, SetUserSessionSettingsResponse,                 Response, Compressible, NoErrorResponse) \
    ROW( 14, PresenceStatusesRequest,                        Request,  Compressible, NoErrorResponse) \
    ROW( 15, PresenceStatusesResponse,                       Response, Compressible, NoErrorResponse) \
    ROW( 16, PresenceStatusChangedEvent,                     OneWay,   Compressible, NoErrorResponse) \
    ROW( 17, UserPicturesChecksumRequest,                    Request,  Compressible, NoErrorResponse) \
    ROW( 18, UserPicturesChecksumResponse,                   Response, Compressible, NoErrorResponse) \
    ROW( 19, UserPictureRequest,                             Request,  Compressible, NoErrorResponse) \
    ROW( 20, UserPictureResponse,                            Response, Raw,          NoErrorResponse) \
    ROW( 29, TextMessageDeletedEvent,                        OneWay,   Compressible, NoErrorResponse) \
    ROW( 36, AttachmentDeletedEvent,                         OneWay,   Compressible, NoErrorResponse) \
    ROW( 39, AppendAttachmentChunkRequest,                   Request,  Compressible, NoErrorResponse) \
    ROW( 40, AppendAttachmentChunkResponse,                  Response, Compressible, NoErrorResponse) \
    ROW( 41, AttachmentUploadProgressEvent,                  OneWay,   Compressible, NoErrorResponse) \
    ROW( 42, AttachmentChunkRequest,                         Request,  Compressible, NoErrorResponse) \
    ROW( 43, AttachmentChunkResponse,                        Response, Compressible, NoErrorResponse) \
    ROW( 46, AttachmentChecksumCalculationProgressBroadcast, OneWay,   Compressible, NoErrorResponse) \
    ROW( 51, CameraSnapshotBroadcast,                        OneWay,   Raw,          NoErrorResponse) \
    ROW( 52, TypingStateBroadcast,                           OneWay,   Compressible, NoErrorResponse) \
    ROW( 55, TextMessageSummaryChecksumsRequest,             Request,  Compressible, NoErrorResponse) \
    ROW( 56, TextMessageSummaryChecksumsResponse,            Response, Compressible, NoErrorResponse) \
    ROW( 57, TextMessagePagesRequest,                        Request,  Compressible, NoErrorResponse) \
    ROW( 58, TextMessagePagesResponse,                       Response, Compressible, NoErrorResponse) \
    ROW( 59, TextMessageIdToLastModifiedRequest,             Request,  Compressible, NoErrorResponse) \
    ROW( 60, TextMessageIdToLastModifiedResponse,            Response, Compressible, NoErrorResponse) \
    ROW( 61, AttachmentSummaryChecksumsRequest,              Request,  Compressible, NoErrorResponse) \
    ROW( 62, AttachmentSummaryChecksumsResponse,             Response, Compressible, NoErrorResponse) \
    ROW( 63, AttachmentPagesRequest,                         Request,  Compressible, NoErrorResponse) \
    ROW( 64, AttachmentPagesResponse,                        Response, Compressible, NoErrorResponse) \
    ROW( 65, AttachmentIdToLastModifiedRequest,              Request,  Compressible, NoErrorResponse) \
    ROW( 66, AttachmentIdToLastModifiedResponse,             Response, Compressible, NoErrorResponse) \
    ROW( 69, DataSyncRequiredEvent,                          OneWay,   Compressible, NoErrorResponse) \
    ROW( 70, ServerErrorEvent,                               OneWay,   Compressible, NoErrorResponse) \
    ROW( 74, UpdateAttachmentStateRequest,                   Request,  Compressible, WithErrorResponse) \
    ROW( 75, UpdateAttachmentStateResponse,                  Response, Compressible, NoErrorResponse) \
    ROW( 76, AttachmentFileInfoRequest,                      Request,  Compressible, NoErrorResponse) \
    ROW( 77, AttachmentFileInfoResponse,                     Response, Compressible, NoErrorResponse) \
    ROW( 78, InitConnectionRequest,                          Request,  Compressible, WithErrorResponse) \
    ROW( 90, CreateUserRequest,                              Request,  Compressible, NoErrorResponse) \
    ROW( 91, CreateUserResponse,                             Response, Compressible, NoErrorResponse) \
    ROW( 92, UsersToRoomsChartRequest,                       Request,  Compressible, NoErrorResponse) \
    ROW( 93, UsersToRoomsChartResponse,                      Response, Compressible, NoErrorResponse) \
    ROW( 96, RoomsByRoomIdsRequest,                          Request,  Compressible, NoErrorResponse) \
    ROW( 97, RoomsByRoomIdsResponse,                         Response, Compressible, NoErrorResponse) \
    ROW( 99, UsersByUserIdsRequest,                          Request,  Compressible, NoErrorResponse) \
    ROW(100, UsersByUserIdsResponse,                         Response, Compressible, NoErrorResponse) \
    ROW(105, SetUserNameRequest,                             Request,  Compressible, NoErrorResponse) \
    ROW(106, SetUserNameResponse,                            Response, Compressible, NoErrorResponse) \
    ROW(107, SetUserPasswordRequest,                         Request,  Compressible, NoErrorResponse) \
    ROW(108, SetUserPasswordResponse,                        Response, Compressible, NoErrorResponse) \
    ROW(110, AttachmentThumbnailRequest,                     Request,  Compressible, NoErrorResponse) \
    ROW(111, AttachmentThumbnailResponse,                    Response, Compressible, NoErrorResponse) \
    ROW(112, CreateAttachmentRequest,                        Request,  Compressible, NoErrorResponse) \
    ROW(113, CreateAttachmentResponse,                       Response, Compressible, NoErrorResponse) \
    ROW(114, AttachmentsRequest,                             Request,  Compressible, NoErrorResponse) \
    ROW(115, AttachmentsResponse,                            Response, Compressible, NoErrorResponse) \
    ROW(116, AttachmentCreatedEvent,                         OneWay,   Compressible, NoErrorResponse) \
    ROW(117, AttachmentUpdatedEvent,                         OneWay,   Compressible, NoErrorResponse) \
    ROW(119, TextMessageCreatedEvent,                        OneWay,   Compressible, NoErrorResponse) \
    ROW(120, TextMessagesRequest,                            Request,  Compressible, NoErrorResponse) \
    ROW(121, TextMessagesResponse,                           Response, Compressible, NoErrorResponse) \
    ROW(122, TextMessageUpdatedEvent,                        OneWay,   Compressible, NoErrorResponse) \
    ROW(132, UserPictureChangedEvent,                        OneWay,   Raw,          NoErrorResponse) \
    ROW(135, NotifyScreenSharingFinishedCommand,             OneWay,   Compressible, NoErrorResponse) \
    ROW(136, ScreenSharingFinishedEvent,                     OneWay,   Compressible, NoErrorResponse) \
    ROW(137, SetAttachmentThumbnailRequest,                  Request,  Compressible, WithErrorResponse) \
    ROW(138, SetAttachmentThumbnailResponse,                 Response, Compressible, NoErrorResponse) \
    ROW(143, ServerHealthRequest,                            Request,  Compressible, NoErrorResponse) \
    ROW(144, ServerHealthResponse,                           Response, Compressible, NoErrorResponse) \
    ROW(146, UserIntercomSummaryUpdatedEvent,                OneWay,   Compressible, NoErrorResponse) \
    ROW(147, UserIntercomSummariesRequest,                   Request,  Compressible, NoErrorResponse) \
    ROW(148, UserIntercomSummariesResponse,                  Response, Compressible, NoErrorResponse) \
    ROW(149, PingScoresRequest,                              Request,  Compressible, NoErrorResponse) \
    ROW(150, PingScoresResponse,                             Response, Compressible, NoErrorResponse) \
    ROW(151, PingTimesRequest,                               Request,  Compressible, NoErrorResponse) \
    ROW(152, PingTimesResponse,                              Response, Compressible, NoErrorResponse) \
    ROW(153, UdpCryptKeyChangedEvent,                        OneWay,   Compressible, NoErrorResponse) \
    ROW(157, SimulateServerCrashRequest,                     Request,  Compressible, WithErrorResponse) \
    ROW(158, SimulateServerCrashResponse,                    Response, Compressible, NoErrorResponse) \
    ROW(159, LogoutRequest,                                  Request,  Compressible, WithErrorResponse) \
    ROW(160, LogoutResponse,                                 Response, Compressible, NoErrorResponse) \
    ROW(161, TransmitAudioFrameCommand,                      OneWay,   Raw,          NoErrorResponse) \
    ROW(162, AudioFrameEvent,                                OneWay,   Raw,          NoErrorResponse) \
    ROW(163, TransmitSvcVideoFrameRequest,                   Request,  Raw,          NoErrorResponse) \
    ROW(164, TransmitSvcVideoFrameResponse,                  Response, Compressible, NoErrorResponse) \
    ROW(165, SvcVideoFrameEvent,                             OneWay,   Raw,          NoErrorResponse) \
    ROW(166, SvcVideoFrameEventConfirmationCommand,          OneWay,   Compressible, NoErrorResponse) \
    ROW(167, LatestTextMessagesInRoomRequest,                Request,  Compressible, NoErrorResponse) \
    ROW(168, LatestTextMessagesInRoomResponse,               Response, Compressible, NoErrorResponse) \
    ROW(171, RemoteUserInputEvent,                           OneWay,   Compressible, NoErrorResponse) \
    ROW(172, SetUserProfileFieldsRequest,                    Request,  Compressible, WithErrorResponse) \
    ROW(173, SetUserProfileFieldsResponse,                   Response, Compressible, NoErrorResponse) \
    ROW(174, SetUserAdminRoleRequest,                        Request,  Compressible, WithErrorResponse) \
    ROW(175, SetUserAdminRoleResponse,                       Response, Compressible, NoErrorResponse) \
    ROW(176, SetUserPictureRequest,                          Request,  Raw,          WithErrorResponse) \
    ROW(177, SetUserPictureResponse,                         Response, Compressible, NoErrorResponse) \
    ROW(178, SetUserStatusRequest,                           Request,  Compressible, WithErrorResponse) \
    ROW(179, SetUserStatusResponse,                          Response, Compressible, NoErrorResponse) \
    ROW(180, CreatePublicRoomRequest,                        Request,  Compressible, WithErrorResponse) \
    ROW(181, CreatePublicRoomResponse,                       Response, Compressible, NoErrorResponse) \
    ROW(182, DeleteRoomRequest,                              Request,  Compressible, WithErrorResponse) \
    ROW(183, DeleteRoomResponse,                             Response, Compressible, NoErrorResponse) \
    ROW(184, RenamePublicRoomRequest,                        Request,  Compressible, WithErrorResponse) \
    ROW(185, RenamePublicRoomResponse,                       Response, Compressible, NoErrorResponse) \
    ROW(186, CreatePrivateRoomRequest,                       Request,  Compressible, WithErrorResponse) \
    ROW(187, CreatePrivateRoomResponse,                      Response, Compressible, NoErrorResponse) \
    ROW(188, SetRoomArchivedRequest,                         Request,  Compressible, WithErrorResponse) \
    ROW(189, SetRoomArchivedResponse,                        Response, Compressible, NoErrorResponse) \
    ROW(190, RenameAttachmentRequest,                        Request,  Compressible, WithErrorResponse) \
    ROW(191, RenameAttachmentResponse,                       Response, Compressible, NoErrorResponse) \
    ROW(192, DeleteAttachmentRequest,                        Request,  Compressible, WithErrorResponse) \
    ROW(193, DeleteAttachmentResponse,                       Response, Compressible, NoErrorResponse) \
    ROW(194, SetPublicRoomModeratorRequest,                  Request,  Compressible, WithErrorResponse) \
    ROW(195, SetPublicRoomModeratorResponse,                 Response, Compressible, NoErrorResponse) \
    ROW(198, CreateTextMessageRequest,                       Request,  Compressible, WithErrorResponse) \
    ROW(199, CreateTextMessageResponse,                      Response, Compressible, NoErrorResponse) \
    ROW(200, UpdateTextMessageRequest,                       Request,  Compressible, WithErrorResponse) \
    ROW(201, UpdateTextMessageResponse,                      Response, Compressible, NoErrorResponse) \
    ROW(202, DeleteTextMessageRequest,                       Request,  Compressible, WithErrorResponse) \
    ROW(203, DeleteTextMessageResponse,                      Response, Compressible, NoErrorResponse) \
    ROW(206, SearchUserRequest,                              Request,  Compressible, NoErrorResponse) \
    ROW(207, SearchUserResponse,                             Response, Compressible, NoErrorResponse) \
    ROW(208, UserThumbnailsRequest,                          Request,  Compressible, NoErrorResponse) \
    ROW(209, UserThumbnailsResponse,                         Response, Raw,          NoErrorResponse) \
    ROW(210, SetRoomPinnedRequest,                           Request,  Compressible, WithErrorResponse) \
    ROW(211, SetRoomPinnedResponse,                          Response, Compressible, NoErrorResponse) \
    ROW(212, IsUserNameAvailableRequest,                     Request,  Compressible, NoErrorResponse) \
    ROW(213, IsUserNameAvailableResponse,                    Response, Compressible, NoErrorResponse) \
    ROW(214, StartCallRequest,                               Request,  Compressible, WithErrorResponse) \
    ROW(215, StartCallResponse,                              Response, Compressible, NoErrorResponse) \
    ROW(216, EndCallRequest,                                 Request,  Compressible, WithErrorResponse) \
    ROW(217, EndCallResponse,                                Response, Compressible, NoErrorResponse) \
    ROW(218, AcceptCallRequest,                              Request,  Compressible, WithErrorResponse) \
    ROW(219, AcceptCallResponse,                             Response, Compressible, NoErrorResponse) \
    ROW(220, IncomingCallEvent,                              OneWay,   Compressible, NoErrorResponse) \
    ROW(221, CallAcceptedEvent,                              OneWay,   Compressible, NoErrorResponse) \
    ROW(222, CallEndedEvent,                                 OneWay,   Compressible, NoErrorResponse) \
    ROW(223, SetVoIPDeviceTokenRequest,                      Request,  Compressible, WithErrorResponse) \
    ROW(224, SetVoIPDeviceTokenResponse,                     Response, Compressible, NoErrorResponse) \
    ROW(225, AddUserToPublicRoomRequest,                     Request,  Compressible, WithErrorResponse) \
    ROW(226, AddUserToPublicRoomResponse,                    Response, Compressible, NoErrorResponse) \
    ROW(227, RemoveUserFromPublicRoomRequest,                Request,  Compressible, WithErrorResponse) \
    ROW(228, RemoveUserFromPublicRoomResponse,               Response, Compressible, NoErrorResponse) \
    ROW(229, SendNudgeRequest,                               Request,  Compressible, WithErrorResponse) \
    ROW(230, SendNudgeResponse,                              Response, Compressible, NoErrorResponse) \
    ROW(231, NudgeEvent,                                     OneWay,   Compressible, NoErrorResponse) \
    ROW(232, SetTextMessagesReadTimestampsRequest,           Request,  Compressible, WithErrorResponse) \
    ROW(233, SetTextMessagesReadTimestampsResponse,          Response, Compressible, NoErrorResponse) \
    ROW(234, SetPushNotificationEncryptionKeyRequest,        Request,  Compressible, WithErrorResponse) \
    ROW(235, SetPushNotificationEncryptionKeyResponse,       Response, Compressible, NoErrorResponse) \
    ROW(236, BasicGlobalPermissionsRequest,                  Request,  Compressible, NoErrorResponse) \
    ROW(237, BasicGlobalPermissionsResponse,                 Response, Compressible, NoErrorResponse) \
    ROW(238, SetBasicGlobalPermissionsRequest,               Request,  Compressible, WithErrorResponse) \
    ROW(239, SetBasicGlobalPermissionsResponse,              Response, Compressible, NoErrorResponse) \
    ROW(240, BasicGlobalPermissionsChangedEvent,             OneWay,   Compressible, NoErrorResponse) \
    ROW(241, SetRoomNotificationsMutedRequest,               Request,  Compressible, WithErrorResponse) \
    ROW(242, SetRoomNotificationsMutedResponse,              Response, Compressible, NoErrorResponse) \
    ROW(243, RenewWebApiAccessTokenRequest,                  Request,  Compressible, NoErrorResponse) \
    ROW(244, RenewWebApiAccessTokenResponse,                 Response, Compressible, NoErrorResponse) \
    ROW(245, SendScreenVideoFrameRequest,                    Request,  Raw,          WithErrorResponse) \
    ROW(246, SendScreenVideoFrameResponse,                   Response, Compressible, NoErrorResponse) \
    ROW(247, ScreenVideoFrameEvent,                          OneWay,   Raw,          NoErrorResponse) \
    ROW(248, SendInviteRequest,                              Request,  Compressible, WithErrorResponse) \
    ROW(249, SendInviteResponse,                             Response, Compressible, NoErrorResponse) \
    ROW(250, InviteReceivedEvent,                            OneWay,   Compressible, NoErrorResponse) \
    ROW(251, AcceptInviteRequest,                            Request,  Compressible, WithErrorResponse) \
    ROW(252, AcceptInviteResponse,                           Response, Compressible, NoErrorResponse) \
    ROW(253, InviteAcceptedEvent,                            OneWay,   Compressible, NoErrorResponse) \
    ROW(254, DeclineInviteRequest,                           Request,  Compressible, WithErrorResponse) \
    ROW(255, DeclineInviteResponse,                          Response, Compressible, NoErrorResponse) \
    ROW(256, InviteDeclinedEvent,                            OneWay,   Compressible, NoErrorResponse) \
    ROW(257, ServerCrashReportsRequest,                      Request,  Compressible, NoErrorResponse) \
    ROW(258, ServerCrashReportsResponse,                     Response, Compressible, NoErrorResponse) \
    ROW(259, DeleteServerCrashReportsRequest,                Request,  Compressible, WithErrorResponse) \
    ROW(260, DeleteServerCrashReportsResponse,               Response, Compressible, NoErrorResponse) \
    ROW(261, SetRemoteControlEnabledRequest,                 Request,  Compressible, WithErrorResponse) \
    ROW(262, SetRemoteControlEnabledResponse,                Response, Compressible, NoErrorResponse) \
    ROW(263, RemoteControlEnabledEvent,                      OneWay,   Compressible, NoErrorResponse) \
    ROW(264, SetIssueAssigneesRequest,                       Request,  Compressible, WithErrorResponse) \
    ROW(265, SetIssueAssigneesResponse,                      Response, Compressible, NoErrorResponse) \
    ROW(266, SetAttachmentFileChecksumRequest,               Request,  Compressible, WithErrorResponse) \
    ROW(267, SetAttachmentFileChecksumResponse,              Response, Compressible, NoErrorResponse) \
    ROW(268, SetIdleStateRequest,                            Request,  Compressible, WithErrorResponse) \
    ROW(269, SetIdleStateResponse,                           Response, Compressible, NoErrorResponse) \
    ROW(270, SetPresenceStatusRequest,                       Request,  Compressible, WithErrorResponse) \
    ROW(271, SetPresenceStatusResponse,                      Response, Compressible, NoErrorResponse) \
    ROW(272, SetUserIntercomSummaryRequest,                  Request,  Compressible, WithErrorResponse) \
    ROW(273, SetUserIntercomSummaryResponse,                 Response, Compressible, NoErrorResponse) \
    ROW(274, SetTextMessageUserReactionRequest,              Request,  Compressible, WithErrorResponse) \
    ROW(275, SetTextMessageUserReactionResponse,             Response, Compressible, NoErrorResponse) \
    ROW(276, SetTextMessageTypeRequest,                      Request,  Compressible, WithErrorResponse) \
    ROW(277, SetTextMessageTypeResponse,                     Response, Compressible, NoErrorResponse) \
    ROW(278, SetTextMessagePriorityRequest,                  Request,  Compressible, WithErrorResponse) \
    ROW(279, SetTextMessagePriorityResponse,                 Response, Compressible, NoErrorResponse) \
    ROW(280, SetIssueTypeRequest,                            Request,  Compressible, WithErrorResponse) \
    ROW(281, SetIssueTypeResponse,                           Response, Compressible, NoErrorResponse) \
    ROW(282, SetIssueStatusRequest,                          Request,  Compressible, WithErrorResponse) \
    ROW(283, SetIssueStatusResponse,                         Response, Compressible, NoErrorResponse) \
    ROW(284, SetMeetingDateTimeDurationRequest,              Request,  Compressible, WithErrorResponse) \
    ROW(285, SetMeetingDateTimeDurationResponse,             Response, Compressible, NoErrorResponse) \
    ROW(286, UserSessionInfosRequest,                        Request,  Compressible, NoErrorResponse) \
    ROW(287, UserSessionInfosResponse,                       Response, Compressible, NoErrorResponse) \
    ROW(288, DeleteUserSessionRequest,                       Request,  Compressible, WithErrorResponse) \
    ROW(289, DeleteUserSessionResponse,                      Response, Compressible, NoErrorResponse) \
    ROW(290, UserSessionCreatedEvent,                        OneWay,   Compressible, NoErrorResponse) \
    ROW(291, UserSessionDeletedEvent,                        OneWay,   Compressible, NoErrorResponse) \
    ROW(292, UserSessionInfoUpdatedEvent,                    OneWay,   Compressible, NoErrorResponse) \
    ROW(293, BasicPublicRoomPermissionsRequest,              Request,  Compressible, NoErrorResponse) \
    ROW(294, BasicPublicRoomPermissionsResponse,             Response, Compressible, NoErrorResponse) \
    ROW(295, SetBasicPublicRoomPermissionsRequest,           Request,  Compressible, WithErrorResponse) \
    ROW(296, SetBasicPublicRoomPermissionsResponse,          Response, Compressible, NoErrorResponse) \
    ROW(297, BasicPublicRoomPermissionsChangedEvent,         OneWay,   Compressible, NoErrorResponse) \
    ROW(298, SetSpecificRoomPermissionsRequest,              Request,  Compressible, WithErrorResponse) \
    ROW(299, SetSpecificRoomPermissionsResponse,             Response, Compressible, NoErrorResponse) \
    ROW(300, SetPersonalGlobalPermissionsRequest,            Request,  Compressible, WithErrorResponse) \
    ROW(301, SetPersonalGlobalPermissionsResponse,           Response, Compressible, NoErrorResponse) \
    ROW(302, SetPersonalRoomPermissionsRequest,              Request,  Compressible, WithErrorResponse) \
    ROW(303, SetPersonalRoomPermissionsResponse,             Response, Compressible, NoErrorResponse) \
    ROW(304, ForceUserToChangeItsPasswordRequest,            Request,  Compressible, NoErrorResponse) \
    ROW(305, ForceUserToChangeItsPasswordResponse,           Response, Compressible, NoErrorResponse) \
    ROW(306, BasicPrivateRoomPermissionsRequest,             Request,  Compressible, NoErrorResponse) \
    ROW(307, BasicPrivateRoomPermissionsResponse,            Response, Compressible, NoErrorResponse) \
    ROW(308, SetBasicPrivateRoomPermissionsRequest,          Request,  Compressible, WithErrorResponse) \
    ROW(309, SetBasicPrivateRoomPermissionsResponse,         Response, Compressible, NoErrorResponse) \
    ROW(310, BasicPrivateRoomPermissionsChangedEvent,        OneWay,   Compressible, NoErrorResponse) \
    ROW(311, KeyFrameForScreenSharingRequiredRequest,        Request,  Compressible, NoErrorResponse) \
    ROW(312, KeyFrameForScreenSharingRequiredResponse,       Response, Compressible, NoErrorResponse) \
    ROW(313, KeyFrameForScreenSharingRequiredEvent,          OneWay,   Compressible, NoErrorResponse) \
    ROW(319, DirectoryServerOptionsRequest,                  Request,  Compressible, NoErrorResponse) \
    ROW(320, DirectoryServerOptionsResponse,                 Response, Compressible, NoErrorResponse) \
    ROW(321, SetDirectoryServerOptionsRequest,               Request,  Compressible, NoErrorResponse) \
    ROW(322, SetDirectoryServerOptionsResponse,              Response, Compressible, NoErrorResponse) \
    ROW(323, DirectoryServerOptionsChangedEvent,             OneWay,   Compressible, NoErrorResponse) \
    ROW(324, ServerSslOptionsRequest,                        Request,  Compressible, NoErrorResponse) \
    ROW(325, ServerSslOptionsResponse,                       Response, Compressible, NoErrorResponse) \
    ROW(326, SetServerSslOptionsRequest,                     Request,  Compressible, NoErrorResponse) \
    ROW(327, SetServerSslOptionsResponse,                    Response, Compressible, NoErrorResponse) \
    ROW(328, ServerSslOptionsChangedEvent,                   OneWay,   Compressible, NoErrorResponse) \
    ROW(329, PushNotificationOptionsRequest,                 Request,  Compressible, NoErrorResponse) \
    ROW(330, PushNotificationOptionsResponse,                Response, Compressible, NoErrorResponse) \
    ROW(331, SetPushNotificationOptionsRequest,              Request,  Compressible, NoErrorResponse) \
    ROW(332, SetPushNotificationOptionsResponse,             Response, Compressible, NoErrorResponse) \
    ROW(333, PushNotificationOptionsChangedEvent,            OneWay,   Compressible, NoErrorResponse) \
    ROW(334, TestPushNotificationRequest,                    Request,  Compressible, NoErrorResponse) \
    ROW(335, TestPushNotificationResponse,                   Response, Compressible, NoErrorResponse) \
    ROW(336, SmtpServerOptionsRequest,                       Request,  Compressible, NoErrorResponse) \
    ROW(337, SmtpServerOptionsResponse,                      Response, Compressible, NoErrorResponse) \
    ROW(338, SetSmtpServerOptionsRequest,                    Request,  Compressible, NoErrorResponse) \
    ROW(339, SetSmtpServerOptionsResponse,                   Response, Compressible, NoErrorResponse) \
    ROW(340, SmtpServerOptionsChangedEvent,                  OneWay,   Compressible, NoErrorResponse) \
    ROW(341, SendTestEmailRequest,                           Request,  Compressible, NoErrorResponse) \
    ROW(342, SendTestEmailResponse,                          Response, Compressible, NoErrorResponse) \
    ROW(343, UserSelfRegistrationOptionsRequest,             Request,  Compressible, NoErrorResponse) \
    ROW(344, UserSelfRegistrationOptionsResponse,            Response, Compressible, NoErrorResponse) \
    ROW(345, SetUserSelfRegistrationOptionsRequest,          Request,  Compressible, NoErrorResponse) \
    ROW(346, SetUserSelfRegistrationOptionsResponse,         Response, Compressible, NoErrorResponse) \
    ROW(347, UserSelfRegistrationOptionsChangedEvent,        OneWay,   Compressible, NoErrorResponse) \
    ROW(348, UserSelfRegistrationRequirementsRequest,        Request,  Compressible, NoErrorResponse) \
    ROW(349, UserSelfRegistrationRequirementsResponse,       Response, Compressible, NoErrorResponse) \
    ROW(350, UserSelfRegistrationRequest,                    Request,  Compressible, NoErrorResponse) \
    ROW(351, UserSelfRegistrationResponse,                   Response, Compressible, NoErrorResponse) \
    ROW(352, SendEmailAddressVerificationCodeRequest,        Request,  Compressible, NoErrorResponse) \
    ROW(353, SendEmailAddressVerificationCodeResponse,       Response, Compressible, NoErrorResponse) \
    ROW(354, CheckEmailAddressVerificationCodeRequest,       Request,  Compressible, NoErrorResponse) \
    ROW(355, CheckEmailAddressVerificationCodeResponse,      Response, Compressible, NoErrorResponse) \
    ROW(356, BroadcastTextMessageRequest,                    Request,  Compressible, NoErrorResponse) \
    ROW(357, BroadcastTextMessageResponse,                   Response, Compressible, NoErrorResponse) \
    ROW(360, ClearChatHistoryRequest,                        Request,  Compressible, NoErrorResponse) \
    ROW(361, ClearChatHistoryResponse,                       Response, Compressible, NoErrorResponse) \
    ROW(362, ImportUsersRequest,                             Request,  Compressible, NoErrorResponse) \
    ROW(363, ImportUsersResponse,                            Response, Compressible, NoErrorResponse) \
    ROW(364, SetAutoAddNewUsersToRoomRequest,                Request,  Compressible, NoErrorResponse) \
    ROW(365, SetAutoAddNewUsersToRoomResponse,               Response, Compressible, NoErrorResponse) \
    ROW(366, SetCanUsersSelfAddToRoomRequest,                Request,  Compressible, NoErrorResponse) \
    ROW(367, SetCanUsersSelfAddToRoomResponse,               Response, Compressible, NoErrorResponse) \
    ROW(368, SetCanUsersSelfRemoveFromRoomRequest,           Request,  Compressible, NoErrorResponse) \
    ROW(369, SetCanUsersSelfRemoveFromRoomResponse,          Response, Compressible, NoErrorResponse) \
    ROW(370, ClonePublicRoomRequest,                         Request,  Compressible, NoErrorResponse) \
    ROW(371, ClonePublicRoomResponse,                        Response, Compressible, NoErrorResponse) \
    ROW(372, AddUserToPublicRoomsRequest,                    Request,  Compressible, WithErrorResponse) \
    ROW(373, AddUserToPublicRoomsResponse,                   Response, Compressible, NoErrorResponse) \
    ROW(374, MoveAttachmentToAnotherTextMessageRequest,      Request,  Compressible, NoErrorResponse) \
    ROW(375, MoveAttachmentToAnotherTextMessageResponse,     Response, Compressible, NoErrorResponse) \
    ROW(376, TextMessagesInRoomRequest,                      Request,  Compressible, NoErrorResponse) \
    ROW(377, TextMessagesInRoomResponse,                     Response, Compressible, NoErrorResponse) \
    ROW(378, TransmitVideoFrameRequest,                      Request,  Raw,          NoErrorResponse) \
    ROW(379, TransmitVideoFrameResponse,                     Response, Compressible, NoErrorResponse) \
    ROW(380, VideoFrameEvent,                                OneWay,   Raw,          NoErrorResponse) \
    ROW(381, UdpPingRequest,                                 Request,  Compressible, WithErrorResponse) \
    ROW(382, UdpPingResponse,                                Response, Compressible, NoErrorResponse)
// clang-format on
