// Refusals as a client sees them: a message from someone its rule refuses,
// sent over that person's connection through the processor, is answered with
// the permission's text in the request's own response (or in a
// ServerErrorEvent where the type has none) and changes nothing; the same
// request from someone the rule grants is carried out.
#include "ActorWorld.h"
#include "LogCapture.h"
#include "impl/NetworkMessageClasses.h"

#include <map>

using namespace client_server_protocol;
using namespace actor_world;

namespace {

struct Refusal
{
    std::shared_ptr<const NetworkMessage> message;
    Actor sender;
    QString text;
};

template <typename Message> Refusal refusal(Message message, Actor sender, const char* text)
{
    return Refusal { std::make_shared<const Message>(std::move(message)), sender, QString::fromUtf8(text) };
}

const TextMarkupType PlainText = TextMarkupType::TextPlain;

class PermissionRefusals : public ActorWorld
{
protected:
    void SetUp() override
    {
        ActorWorld::SetUp();
        for (const Actor actor : AllActors) {
            UserSession* session = createSession(actor, ClientType::Windows);
            session_test::Client& client = connectClient(session->userSessionId());
            // The session's first UDP key comes on the next turn; it is no
            // answer to anything sent here.
            ASSERT_TRUE(server_test::waitUntil([&] { return !session->udpCryptKey().isEmpty(); }));
            repliesSoFar(client);
            m_clientOf[actor] = &client;
        }
    }

    session_test::Client& clientOf(Actor actor) { return *m_clientOf.at(actor); }

    std::map<Actor, session_test::Client*> m_clientOf;
};

TEST_F(PermissionRefusals, TheRefusedGetTheReasonAndNothingChanges)
{
    const Refusal refusals[] = {
        refusal(ClearChatHistoryRequest(1, PublicRoom, qint64(60000)), Plain,
            "Permission denied: Unhandled RoomType:Public."),
        refusal(DeleteRoomRequest(2, PublicRoom), SuspendedAdmin,
            "Permission denied: UserStatus must be active."),
        refusal(RenamePublicRoomRequest(3, PublicRoom, QStringLiteral("renamed")), Plain,
            "Permission denied: Moderator or admin rights required."),
        refusal(SetAutoAddNewUsersToRoomRequest(4, PublicRoom, true), Plain,
            "Permission denied: Moderator or admin rights required."),
        refusal(SetSpecificRoomPermissionsRequest(5, PrivateRoom, RoomPermissions::allDenied()), PrivateA,
            "Permission denied: The meeting room type expected."),
        refusal(SetRoomArchivedRequest(6, PublicRoom, true), Outsider, "Permission denied."),
        refusal(SetRoomArchivedRequest(7, PrivateRoom, true), Admin, "Permission denied."),
        refusal(TextMessagesInRoomRequest(8, PrivateRoom, 0, 0, 10, 0), Plain,
            "Permission denied: UserToRoomRelation not found by userId=8 and roomId=200."),
        refusal(AttachmentPagesRequest(9, PrivateRoom, 10), Moderator,
            "Permission denied: UserToRoomRelation not found by userId=4 and roomId=200."),
        refusal(CreateTextMessageRequest(10, PublicRoom, PlainsText, TextMessageType::Regular, PlainText,
                    QStringLiteral("comment"), {}),
            Plain, "Permission denied."),
        refusal(TypingStateBroadcast(Moderator, PublicRoom, true), Plain,
            "Permission denied: The typing state names another user."),
        refusal(UpdateTextMessageRequest(
                    11, PlainsText, TextMessageType::Issue, PlainText, QStringLiteral("t"), {}),
            Plain, "Permission denied."),
        refusal(DeleteTextMessageRequest(12, PlainsText), SuspendedAdmin,
            "Permission denied: Requester is not the owner of this text message."),
        refusal(SetTextMessageTypeRequest(13, ModeratorsIssue, TextMessageType::Issue), Admin,
            "Permission denied: Text message is already has the same text message type."),
        refusal(SetIssueStatusRequest(14, PlainsText, IssueStatus::Done), SuspendedAdmin,
            "Permission denied: Issue expected."),
        refusal(CreateAttachmentRequest(15, PublicRoom, PlainsText, QStringLiteral("f"), 10), Plain,
            "Permission denied."),
        refusal(
            AppendAttachmentChunkRequest(16, PrivateAsFile, 0, QByteArray("x")), Admin, "Permission denied."),
        refusal(AttachmentsRequest(17, { PrivateAsFile }), Plain,
            "Permission denied: UserToRoomRelation not found by userId=8 and roomId=200."),
        refusal(DeleteAttachmentRequest(18, PlainsFile), SuspendedAdmin,
            "Permission denied: The requester user is not the owner of this attachment."),
        refusal(MoveAttachmentToAnotherTextMessageRequest(19, PlainsFile, ModeratorsIssue), Plain,
            "Permission denied."),
        refusal(StartCallRequest(20, QByteArray("call"), PublicRoom, 0), Plain, "Permission denied."),
        refusal(SendNudgeRequest(21, PublicRoom, {}), Moderator, "Permission denied."),
        refusal(SendScreenVideoFrameRequest(22, PublicRoom, QByteArray("frame")), Moderator,
            "Permission denied."),
        refusal(CreatePublicRoomRequest(23, QStringLiteral("new")), Moderator,
            "Permission denied: Denied by permission settings."),
        refusal(ClonePublicRoomRequest(24, PrivateRoom, QStringLiteral("copy")), PrivateA,
            "Permission denied: Only Public room can be cloned."),
        refusal(CreatePrivateRoomRequest(25, PrivateB), PrivateB,
            "Permission denied: Private chat with yourself."),
        refusal(SearchUserRequest(26, QStringLiteral("a")), Outsider,
            "Permission denied: Denied by permission settings."),
        refusal(AddUserToPublicRoomRequest(27, Outsider, PublicRoom), Plain, "Permission denied."),
        refusal(RemoveUserFromPublicRoomRequest(28, Moderator, PublicRoom), Admin,
            "Permission denied: Removing last Moderator from Public Room is forbidden."),
        refusal(SetPublicRoomModeratorRequest(29, PublicRoom, Plain, true), Plain,
            "Permission denied: Room moderator or Admin privilege required."),
        refusal(SetUserPasswordRequest(30, Moderator, QStringLiteral("old"), QStringLiteral("new")),
            Moderator, "Permission denied."),
        refusal(SetUserProfileFieldsRequest(31, Plain, UserProperties()), Moderator, "Permission denied."),
        refusal(SetUserStatusRequest(32, Admin, UserStatus::Suspended), Admin,
            "Permission denied: You can't set user status for yourself."),
        refusal(SetUserAdminRoleRequest(33, Plain, true), SuspendedAdmin, "Permission denied."),
        refusal(RenewWebApiAccessTokenRequest(34, Plain, 0), Plain, "Permission denied."),
        refusal(UserSessionInfosRequest(35, Moderator), Plain, "Permission denied."),
        refusal(ServerHealthRequest(36), SuspendedAdmin, "Permission denied: Admin rights required."),
        refusal(CreateUserRequest(37, QStringLiteral("new"), QStringLiteral("pw"), UserProperties()),
            Moderator, "Permission denied: Admin rights required."),
        refusal(LatestTextMessagesInRoomRequest(38, PrivateRoom, 0, 10), Admin,
            "Permission denied: UserToRoomRelation not found by userId=1 and roomId=200."),
        refusal(SetRoomPinnedRequest(39, PrivateRoom, true), Outsider, "Permission denied."),
        refusal(SetRoomNotificationsMutedRequest(40, PublicRoom, true), PrivateA, "Permission denied."),
        refusal(NotifyScreenSharingFinishedCommand(PrivateRoom), Plain,
            "Permission denied: UserToRoomRelation not found by userId=8 and roomId=200."),
        refusal(AttachmentChecksumCalculationProgressBroadcast(PrivateAsFile, 5), Outsider,
            "Permission denied: UserToRoomRelation not found by userId=64 and roomId=200."),
        refusal(SetPersonalRoomPermissionsRequest(41, Plain, PublicRoom, RoomPermissions::allGranted()),
            Plain, "Permission denied: Moderator or admin rights required."),
        refusal(SetCanUsersSelfAddToRoomRequest(42, PublicRoom, true), SuspendedAdmin,
            "Permission denied: UserStatus must be active."),
        refusal(AddUserToPublicRoomsRequest(43, Outsider, { PublicRoom, PrivateRoom }), Moderator,
            "Permission denied."),
        refusal(
            CreateTextMessageRequest(44, PrivateRoom, 0, TextMessageType::Regular, PlainText, QString(), {}),
            PrivateA, "Permission denied."),
        refusal(SetMeetingDateTimeDurationRequest(45, ModeratorsIssue, DateTimeDuration(2000, 60000)), Plain,
            "Permission denied: Requester is not the owner of this text message."),
        refusal(SetIssueAssigneesRequest(46, PrivateAsText, { PrivateB }), Admin,
            "Permission denied: UserToRoomRelation not found by userId=1 and roomId=200."),
        refusal(UpdateAttachmentStateRequest(47, PrivateAsFile, AttachmentState::Initial), PrivateB,
            "Permission denied: The requester user is not the owner of this attachment."),
        refusal(SetAttachmentFileChecksumRequest(48, PlainsFile, QByteArray("sum")), SuspendedAdmin,
            "Permission denied."),
        refusal(AttachmentChunkRequest(49, PlainsFile, 0, 10), Outsider,
            "Permission denied: UserToRoomRelation not found by userId=64 and roomId=100."),
        refusal(AttachmentThumbnailRequest(50, PrivateAsFile), Admin,
            "Permission denied: UserToRoomRelation not found by userId=1 and roomId=200."),
        refusal(RenameAttachmentRequest(51, PlainsFile, QStringLiteral("r")), Plain, "Permission denied."),
        refusal(SetAttachmentThumbnailRequest(54, PlainsFile, QByteArray("png")), SuspendedAdmin,
            "Permission denied: The requester user is not the owner of this attachment."),
        refusal(SetUserPictureRequest(52, Moderator, QByteArray("png"), {}), Plain, "Permission denied."),
        refusal(SetUserStatusRequest(53, Plain, UserStatus::Suspended), Moderator, "Permission denied."),
        refusal(SetTextMessageUserReactionRequest(55, PrivateAsText, QStringLiteral("+1")), Admin,
            "Permission denied: UserToRoomRelation not found by userId=1 and roomId=200."),
    };
    LogCapture log;
    for (const Refusal& r : refusals) {
        const Snapshot before = snapshot();
        const NetworkMessage& message = *r.message;
        SCOPED_TRACE(std::string(nameOf(r.sender)) + ": " + message.toString().toStdString());
        session_test::Client& client = clientOf(r.sender);
        deliver(client, message);
        const processor_test::Messages replies = repliesSoFar(client);
        ASSERT_EQ(replies.size(), 1u);
        const NetworkMessage& reply = *replies[0];
        if (message.isRequest() && message.type().hasErrorResponse()) {
            ASSERT_EQ(reply.type(), message.type().responseType()) << reply.toString().toStdString();
            const auto& response = static_cast<const Response&>(reply);
            EXPECT_EQ(response.requestId(), static_cast<const Request&>(message).requestId());
            EXPECT_EQ(response.error().errorCode(), ResponseErrorCode::CommonError);
            EXPECT_EQ(response.error().errorText().toStdString(), r.text.toStdString());
        } else {
            ASSERT_EQ(reply.type(), NetworkMessageType::ServerErrorEvent) << reply.toString().toStdString();
            EXPECT_EQ(explanationOf(reply).toStdString(), r.text.toStdString());
        }
        EXPECT_EQ(changedParts(before, snapshot()), "") << "changed";
    }
    // Each refusal leaves a warning naming the operation, the sender and the
    // reason.
    EXPECT_TRUE(
        log.texts(QtWarningMsg)
            .contains(QStringLiteral("Permission denied, operation 'ClearChatHistoryRequest', user 'plain', "
                                     "denial reason: 'Unhandled RoomType:Public'")));
}

TEST_F(PermissionRefusals, TheGrantedHaveItCarriedOut)
{
    struct Grant
    {
        std::shared_ptr<const Request> request;
        Actor sender;
        std::function<bool()> done;
    };
    UserToRoomRelationEngine* relations = engine()->userToRoomRelationEngine();
    const Grant grants[] = {
        { std::make_shared<RenamePublicRoomRequest>(1, PublicRoom, QStringLiteral("renamed")), Moderator,
            [&] {
                return engine()->roomEngine()->roomById(PublicRoom).roomName() == QStringLiteral("renamed");
            } },
        { std::make_shared<SetRoomArchivedRequest>(2, PrivateRoom, true), PrivateA,
            [&] { return relations->userToRoomRelation(PrivateA, PrivateRoom).properties().isArchived(); } },
        { std::make_shared<RemoveUserFromPublicRoomRequest>(3, Plain, PublicRoom), Plain,
            [&] { return relations->userToRoomRelation(Plain, PublicRoom).isNull(); } },
        { std::make_shared<SetTextMessageUserReactionRequest>(5, PrivateAsText, QStringLiteral("+1")),
            PrivateB,
            [&] {
                return !engine()
                            ->textMessageEngine()
                            ->textMessageByTextMessageId(PrivateAsText)
                            .properties()
                            .textMessageUserReactions()
                            .isEmpty();
            } },
        { std::make_shared<DeleteRoomRequest>(4, PrivateRoom), PrivateB,
            [&] { return engine()->roomEngine()->roomById(PrivateRoom).isNull(); } },
    };
    for (const Grant& g : grants) {
        SCOPED_TRACE(std::string(nameOf(g.sender)) + ": " + g.request->toString().toStdString());
        ASSERT_FALSE(g.done());
        session_test::Client& client = clientOf(g.sender);
        deliver(client, *g.request);
        std::unique_ptr<NetworkMessage> reply = client.next();
        while (reply && reply->type() != g.request->type().responseType())
            reply = client.next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(static_cast<const Response&>(*reply).error().errorCode(), ResponseErrorCode::NoError)
            << reply->toString().toStdString();
        EXPECT_TRUE(g.done());
    }
}

} // namespace
