/*
 * Supplies the account, text-message, room and permission samples: login and logout, creating,
 * updating and syncing text messages and attachments, room management, the basic permission sets
 * and the web API access token. Each entry is created with make_shared, and many take members set
 * up in the constructor, such as longText, checksum, pages, lastModified, roomChecksums and chart.
 * Responses use both an empty ResponseError() and one with text, so both the blank and the filled
 * error form are written and read back.
 */
#include "MessageSampleGroups.h"

namespace message_samples {

// Every call builds new message objects from the members, so a caller may take the list more than
// once. Request ids restart within the list: 10 is used by UpdateTextMessageResponse and again by
// RoomsByRoomIdsRequest, and 11 to 30 repeat in the same way. The round-trip tests parse each
// message by itself, so ids need not be unique across the list.
QList<std::shared_ptr<NetworkMessage>> SampleMessageGroups::accountTextRoomAndPermissionMessages() const
{
    // Some values reach edge cases. SetTextMessagesReadTimestampsRequest gets ids {9, 3, 9},
    // unsorted and with 9 twice, beside three timestamps. TextMessagesInRoomResponse holds a
    // comment count of 0 for message 4 beside 2 for message 3. The two summary checksum responses
    // get roomChecksums, whose room 9 has an empty QByteArray. EntityIdRange appears with both
    // (40, 10) and (1, 20) or (1, 99). LoginResponse carries a 1024-byte array and
    // CreatePublicRoomRequest a 400-character name, so long values are covered too.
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
    };
}

} // namespace message_samples
