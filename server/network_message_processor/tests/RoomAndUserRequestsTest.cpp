// The handlers of room, user administration, lookup and session state
// requests, run directly (past the permission step, which the admission
// tests cover) or through the processor where the connection matters.
#include "CreatePrivateRoomResponse.h"
#include "CreatePublicRoomResponse.h"
#include "CreateUserResponse.h"
#include "HalvetUserNameInputValidator.h"
#include "IntercomSummaryManager.h"
#include "LogCapture.h"
#include "PresenceStatusManager.h"
#include "PresenceStatusesResponse.h"
#include "ProcessorTestSupport.h"
#include "RequestHandler.h"
#include "RoomsByRoomIdsResponse.h"
#include "SearchUserResponse.h"
#include "SetUserNameResponse.h"
#include "SetUserPasswordResponse.h"
#include "TextMessageEngine.h"
#include "UserPictureEngine.h"
#include "UserPictureResponse.h"
#include "UserThumbnailsResponse.h"
#include "UserToRoomRelationEngine.h"
#include "UsersByUserIdsResponse.h"
#include "impl/NetworkMessageClasses.h"
#include "input_validators/PasswordInputValidator.h"
#include "user/PasswordHash.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>

#include <functional>

using namespace client_server_protocol;

namespace {

using RequestPtr = std::shared_ptr<const Request>;

// Builds any request class from its constructor arguments as a shared const Request. Tables can
// then mix request types in one RequestPtr column.
template <typename RequestClass, typename... Args> RequestPtr make(Args&&... args)
{
    return std::make_shared<RequestClass>(std::forward<Args>(args)...);
}

// Encodes a solid-coloured image of the given size as PNG bytes. The picture test compares stored
// data with a second call's output, so equal sizes are expected to encode alike.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer is opened for writing, so QImage::save writes into bytes.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class HandlerTest : public processor_test::ProcessorFixture
{
protected:
    // Users 1 (administrator), 2 and 3; public room 10 with 1 (moderator)
    // and 2; no private room.
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        addUser(1, true);
        addUser(2);
        addUser(3);
        addRoom(10, { 1, 2 });
        setModerator(1, 10, true);
        // The ids taken by hand above are not handed out again.
        while (engine()->userEngine()->nextUserId() < 100) { }
        while (engine()->roomEngine()->nextRoomId() < 100) { }
    }

    // Reads the relation's current properties and changes only the moderator flag before writing
    // back, so pinned, archived and muted flags survive.
    void setModerator(qint64 userId, qint64 roomId, bool isModerator)
    {
        UserToRoomRelationEngine* relations = engine()->userToRoomRelationEngine();
        UserToRoomRelationProperties properties = relations->userToRoomRelation(userId, roomId).properties();
        properties.setIsModerator(isModerator);
        relations->updateUserToRoomRelation(UserToRoomRelation(userId, roomId, properties));
    }

    // Runs the request's handler for the user, past the permission step;
    // the response, or null when it answered none.
    std::unique_ptr<Response> run(const Request& request, qint64 userId, const QByteArray& userSessionId = {})
    {
        // A null handler means the processor has no handler for this request type.
        RequestHandler* handler = m_processor->createUserRequestHandler(request, userId, userSessionId);
        if (!handler) {
            ADD_FAILURE() << "no handler for " << request.type().name().toStdString();
            return nullptr;
        }
        std::unique_ptr<Response> response;
        // The slot takes ownership of the response. It captures the local by reference, which is
        // why it is disconnected below.
        QObject::connect(handler, &RequestHandler::responseCreated, [&](Response* r) { response.reset(r); });
        // Some handlers answer later (a password hashed on the workers):
        // until then, or until the handler has gone without answering.
        const QPointer<RequestHandler> alive(handler);
        handler->start();
        // The wait is up to 60 s. On timeout response stays null, which the callers report as a
        // failure.
        server_test::waitUntil([&] { return response || !alive; }, 60000);
        if (alive)
            QObject::disconnect(handler, &RequestHandler::responseCreated, nullptr, nullptr);
        return response;
    }

    template <typename ResponseClass>
    std::unique_ptr<ResponseClass> runAs(
        const Request& request, qint64 userId, const QByteArray& userSessionId = {})
    {
        std::unique_ptr<Response> response = run(request, userId, userSessionId);
        // The type is compared with that of a default-constructed ResponseClass. The static_cast
        // below relies on this check.
        if (!response || response->type() != ResponseClass().type()) {
            ADD_FAILURE() << "unexpected answer: "
                          << (response ? response->toString().toStdString() : "none");
            return nullptr;
        }
        return std::unique_ptr<ResponseClass>(static_cast<ResponseClass*>(response.release()));
    }

    User user(qint64 userId) { return engine()->userEngine()->userById(userId); }
    UserToRoomRelation relation(qint64 userId, qint64 roomId)
    {
        return engine()->userToRoomRelationEngine()->userToRoomRelation(userId, roomId);
    }

    struct RefusalCase
    {
        const char* name;
        RequestPtr request;
        qint64 requester;
        QString text;
    };

    // A refusal must answer with the request type's own response type, carry the same request id,
    // and report CommonError with the case's exact text.
    void expectRefusals(const std::vector<RefusalCase>& cases)
    {
        for (const RefusalCase& c : cases) {
            SCOPED_TRACE(c.name);
            const std::unique_ptr<Response> response = run(*c.request, c.requester);
            ASSERT_TRUE(response);
            EXPECT_EQ(response->type(), c.request->type().responseType());
            EXPECT_EQ(response->requestId(), c.request->requestId());
            EXPECT_EQ(response->error().errorCode(), ResponseErrorCode::CommonError);
            EXPECT_EQ(response->error().errorText(), c.text);
        }
    }
};

// Whether the password opens the user's account.
bool opens(const User& user, const QString& password)
{
    // Checks the password against the stored hash the same way as in the import tests.
    return PasswordHash::verify(password, user.passwordHash()).accepted;
}

// ---------------------------------------------------------------- rooms

TEST_F(HandlerTest, RoomRefusalsCarryTheirTextsAndChangeNothing)
{
    // The private room of users 1 and 2 exists, so creating it again is refused.
    engine()->roomEngine()->createPrivateRoom(1, 2);
    // Counts taken before the refusals. They must be unchanged afterwards.
    const qint64 roomCount = engine()->roomEngine()->allRooms().size();
    const qint64 relationCount = engine()->userToRoomRelationEngine()->allUserToRoomRelations().size();
    const QString noRelation310 = QStringLiteral("UserToRoomRelation not found by userId=3 and roomId=10.");
    // Ids 99 and 77 exist nowhere. User 2 is already in room 10 and user 3 is not, so every flag
    // request from or about user 3 in room 10 fails with the same lookup text.
    expectRefusals({
        { "private room exists", make<CreatePrivateRoomRequest>(1, 2), 1,
            QStringLiteral("UserToRoomRelationState::Abandoned expected") },
        { "private room with nobody", make<CreatePrivateRoomRequest>(2, 99), 1,
            QStringLiteral("User not found by userId=99.") },
        { "public room blank name", make<CreatePublicRoomRequest>(3, QStringLiteral(" \t ")), 1,
            QStringLiteral("Room name is empty.") },
        { "rename unknown", make<RenamePublicRoomRequest>(4, 77, QStringLiteral("x")), 1,
            QStringLiteral("Room not found by roomId=77.") },
        { "delete unknown", make<DeleteRoomRequest>(5, 77), 1,
            QStringLiteral("Room not found by roomId=77.") },
        { "add unknown user", make<AddUserToPublicRoomRequest>(6, 99, 10), 1,
            QStringLiteral("User not found by userId=99.") },
        { "add to unknown room", make<AddUserToPublicRoomRequest>(7, 3, 77), 1,
            QStringLiteral("Room not found by roomId=77.") },
        { "add a member again", make<AddUserToPublicRoomRequest>(8, 2, 10), 1,
            QStringLiteral("UserToRoomRelation already exists") },
        { "remove a non-member", make<RemoveUserFromPublicRoomRequest>(9, 3, 10), 1,
            QStringLiteral("User already removed from room") },
        { "moderator of a non-member", make<SetPublicRoomModeratorRequest>(10, 10, 3, true), 1,
            noRelation310 },
        { "pin as a non-member", make<SetRoomPinnedRequest>(11, 10, true), 3, noRelation310 },
        { "archive as a non-member", make<SetRoomArchivedRequest>(12, 10, true), 3, noRelation310 },
        { "mute as a non-member", make<SetRoomNotificationsMutedRequest>(13, 10, true), 3, noRelation310 },
    });
    EXPECT_EQ(engine()->roomEngine()->allRooms().size(), roomCount);
    EXPECT_EQ(engine()->userToRoomRelationEngine()->allUserToRoomRelations().size(), relationCount);
}

TEST_F(HandlerTest, RefusedCreationsAreLoggedAndAnsweredWithoutAnId)
{
    LogCapture log;
    // User 2 asks for a private room with unknown user 99. The reply still comes as
    // CreatePrivateRoomResponse, with -1 as its id.
    const auto privateRoom = runAs<CreatePrivateRoomResponse>(CreatePrivateRoomRequest(1, 99), 2);
    ASSERT_TRUE(privateRoom);
    EXPECT_EQ(privateRoom->createdRoomId(), -1);
    // User 2 is already in room 10. The refusal is answered and also logged as a warning.
    const auto member = run(AddUserToPublicRoomRequest(2, 2, 10), 1);
    ASSERT_TRUE(member);
    EXPECT_EQ(member->error().errorCode(), ResponseErrorCode::CommonError);
    EXPECT_TRUE(log.texts(QtWarningMsg)
                    .contains(QStringLiteral("Private room not created: User not found by userId=99.")));
    EXPECT_TRUE(log.texts(QtWarningMsg)
                    .contains(QStringLiteral("User not added to room: UserToRoomRelation already exists")));
}

TEST_F(HandlerTest, AnArchivedPrivateRoomIsOpenedAgainNotMadeTwice)
{
    const auto first = runAs<CreatePrivateRoomResponse>(CreatePrivateRoomRequest(1, 3), 2);
    ASSERT_TRUE(first);
    const qint64 roomId = first->createdRoomId();
    ASSERT_GT(roomId, 0);
    EXPECT_EQ(first->error().errorCode(), ResponseErrorCode::NoError);
    EXPECT_EQ(engine()->roomEngine()->roomById(roomId).roomType(), RoomType::Private);

    // User 2 archives, pins and mutes the room through three requests. Each must answer without
    // error.
    for (const auto& flag : std::vector<RequestPtr> { make<SetRoomArchivedRequest>(2, roomId, true),
             make<SetRoomPinnedRequest>(3, roomId, true),
             make<SetRoomNotificationsMutedRequest>(4, roomId, true) }) {
        const auto reply = run(*flag, 2);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->error().errorCode(), ResponseErrorCode::NoError);
    }
    const UserToRoomRelationProperties left = relation(2, roomId).properties();
    EXPECT_TRUE(left.isArchived() && left.isPinned() && left.isNotificationsMuted());
    // The partner's own flags are his.
    EXPECT_FALSE(relation(3, roomId).properties().isArchived());

    // Asking again returns the same room id. User 2's flags go back to defaults, and he still has
    // only one private room.
    const auto again = runAs<CreatePrivateRoomResponse>(CreatePrivateRoomRequest(5, 3), 2);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->createdRoomId(), roomId);
    EXPECT_EQ(relation(2, roomId).properties(), UserToRoomRelationProperties());
    EXPECT_EQ(engine()->roomEngine()->roomsOfUserByRoomType(2, RoomType::Private).size(), 1);
}

TEST_F(HandlerTest, PublicRoomsNamesMembersAndDeletion)
{
    // The name is trimmed on creation. The creator becomes the only member and its moderator.
    const auto created
        = runAs<CreatePublicRoomResponse>(CreatePublicRoomRequest(1, QStringLiteral("  Team  ")), 2);
    ASSERT_TRUE(created);
    const qint64 roomId = created->createdRoomId();
    const Room room = engine()->roomEngine()->roomById(roomId);
    EXPECT_EQ(room.roomName(), QStringLiteral("Team"));
    EXPECT_EQ(room.roomType(), RoomType::Public);
    EXPECT_EQ(engine()->userToRoomRelationEngine()->userIdsOfRoom(roomId), QList<qint64> { 2 });
    EXPECT_TRUE(relation(2, roomId).properties().isModerator());

    // A rename keeps the name exactly as sent.
    ASSERT_TRUE(run(RenamePublicRoomRequest(2, roomId, QStringLiteral("  Spaced  ")), 2));
    EXPECT_EQ(engine()->roomEngine()->roomById(roomId).roomName(), QStringLiteral("  Spaced  "));

    // The moderator, user 2, adds user 3, makes him moderator and removes him. A second removal is
    // refused.
    ASSERT_EQ(
        run(AddUserToPublicRoomRequest(3, 3, roomId), 2)->error().errorCode(), ResponseErrorCode::NoError);
    EXPECT_FALSE(relation(3, roomId).isNull());
    ASSERT_EQ(run(SetPublicRoomModeratorRequest(4, roomId, 3, true), 2)->error().errorCode(),
        ResponseErrorCode::NoError);
    EXPECT_TRUE(relation(3, roomId).properties().isModerator());
    ASSERT_EQ(run(RemoveUserFromPublicRoomRequest(5, 3, roomId), 2)->error().errorCode(),
        ResponseErrorCode::NoError);
    EXPECT_EQ(run(RemoveUserFromPublicRoomRequest(6, 3, roomId), 2)->error().errorText(),
        QStringLiteral("User already removed from room"));

    // The delete's debug line names the room id and the requester's user name, here "user2".
    LogCapture log;
    ASSERT_EQ(run(DeleteRoomRequest(7, roomId), 2)->error().errorCode(), ResponseErrorCode::NoError);
    EXPECT_TRUE(engine()->roomEngine()->roomById(roomId).isNull());
    // Deleting the room also removes its members' relations.
    EXPECT_TRUE(relation(2, roomId).isNull());
    EXPECT_TRUE(log.texts(QtDebugMsg)
                    .contains(QStringLiteral("Room Deleted, room ID: '%1', user 'user2'").arg(roomId)));
}

// ---------------------------------------------------------------- users

TEST_F(HandlerTest, UserAdministrationRefusalsCarryTheirTexts)
{
    // Expected texts come from the validators themselves, so the refusals follow the validators'
    // current wording.
    const QString badName = QStringLiteral("two words");
    // A name of 129 characters, which the name validator refuses. The expected text is taken from
    // it.
    const QString longName(129, QLatin1Char('n'));
    const QString badPassword = QStringLiteral("pass word");
    const QString nameRule = UserNameInputValidator().validate(badName).errorText();
    const QString passwordRule = PasswordInputValidator(1).validate(badPassword).errorText();
    ASSERT_FALSE(nameRule.isEmpty());
    ASSERT_FALSE(passwordRule.isEmpty());
    const QString taken = QStringLiteral("The \"user2\" username is already taken");
    // Kept so the check can show that no refused password request touched user 3's hash.
    const QString user3Hash = user(3).passwordHash();

    // Renaming user 2 to his own name counts as taken. Requester 98 is unknown and is named in the
    // refusal. Administrator 1 needs no current password, so "bad new password" fails only on the
    // new one.
    expectRefusals({
        { "create, name with a blank",
            make<CreateUserRequest>(1, badName, QStringLiteral("Good-pass-1"), UserProperties()), 1,
            nameRule },
        { "create, name of 129",
            make<CreateUserRequest>(2, longName, QStringLiteral("Good-pass-1"), UserProperties()), 1,
            UserNameInputValidator().validate(longName).errorText() },
        { "create, taken name",
            make<CreateUserRequest>(
                3, QStringLiteral("user2"), QStringLiteral("Good-pass-1"), UserProperties()),
            1, taken },
        { "create, bad password",
            make<CreateUserRequest>(4, QStringLiteral("newbie"), badPassword, UserProperties()), 1,
            passwordRule },
        { "rename unknown", make<SetUserNameRequest>(5, 99, QStringLiteral("x")), 1,
            QStringLiteral("User not found by userId=99.") },
        { "rename to the own name", make<SetUserNameRequest>(6, 2, QStringLiteral("user2")), 1, taken },
        { "rename with a blank", make<SetUserNameRequest>(7, 2, badName), 1, nameRule },
        { "password of nobody", make<SetUserPasswordRequest>(8, 99, QString(), QStringLiteral("Good-pass-1")),
            1, QStringLiteral("User not found by userId=99.") },
        { "password by nobody", make<SetUserPasswordRequest>(9, 3, QString(), QStringLiteral("Good-pass-1")),
            98, QStringLiteral("User not found by userId=98.") },
        // The current password is checked before the new one.
        { "wrong current password", make<SetUserPasswordRequest>(10, 3, QStringLiteral("guess"), badPassword),
            3, QStringLiteral("Provided current password and real current password do not match.") },
        { "bad new password", make<SetUserPasswordRequest>(11, 3, QString(), badPassword), 1, passwordRule },
        { "status of nobody", make<SetUserStatusRequest>(12, 99, UserStatus::Suspended), 1,
            QStringLiteral("User not found by userId=99.") },
        { "role of nobody", make<SetUserAdminRoleRequest>(13, 99, true), 1,
            QStringLiteral("User not found by userId=99.") },
    });
    // Still three users, and user 2 still has his name.
    EXPECT_EQ(engine()->userEngine()->allUsers().size(), 3);
    EXPECT_EQ(user(3).passwordHash(), user3Hash);
    EXPECT_EQ(user(2).userName(), QStringLiteral("user2"));
}

TEST_F(HandlerTest, CreatedUsersAndChangedPasswords)
{
    UserProperties profile;
    profile.setNickname(QStringLiteral("Newbie"));
    const auto created = runAs<CreateUserResponse>(
        CreateUserRequest(1, QStringLiteral("Newbie"), QStringLiteral("Newbie-pass-1"), profile), 1);
    ASSERT_TRUE(created);
    // The created user is read from the reply, which carries no password hash. The stored user is
    // checked through the engine instead.
    const User stored = created->createdUser();
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(stored.userName(), QStringLiteral("Newbie"));
    EXPECT_EQ(stored.status(), UserStatus::Active);
    EXPECT_FALSE(stored.isAdmin());
    EXPECT_EQ(stored.properties().nickname(), QStringLiteral("Newbie"));
    EXPECT_EQ(user(stored.userId()).userName(), stored.userName());

    // Forced to change it; the user does, knowing the current one.
    // The reply carries no password hash; the stored user does.
    EXPECT_TRUE(stored.passwordHash().isEmpty());
    const User kept = user(stored.userId());
    // Stored salted, never unsalted.
    EXPECT_TRUE(PasswordHash::isSalted(kept.passwordHash())) << kept.passwordHash().toStdString();
    EXPECT_TRUE(opens(kept, QStringLiteral("Newbie-pass-1")));
    UserProperties forced = kept.properties();
    forced.setIsUserForcedToChangeItsPassword(true);
    // The forced-change flag is set by writing the user back with the same name, hash and status.
    engine()->userEngine()->updateUser(
        User(kept.userId(), kept.userName(), kept.passwordHash(), kept.status(), false, forced, 1, 1));
    const auto own = runAs<SetUserPasswordResponse>(
        SetUserPasswordRequest(
            2, stored.userId(), QStringLiteral("Newbie-pass-1"), QStringLiteral("Newbie-pass-2")),
        stored.userId());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->error().errorCode(), ResponseErrorCode::NoError);
    EXPECT_EQ(own->userId(), stored.userId());
    EXPECT_TRUE(opens(user(stored.userId()), QStringLiteral("Newbie-pass-2")));
    EXPECT_FALSE(opens(user(stored.userId()), QStringLiteral("Newbie-pass-1")));
    // Changing the password with the current one clears the forced-change flag.
    EXPECT_FALSE(user(stored.userId()).properties().isUserForcedToChangeItsPassword());

    // An administrator needs no current password, for himself neither.
    for (const qint64 target : { stored.userId(), qint64(1) }) {
        const auto reset
            = run(SetUserPasswordRequest(3, target, QString(), QStringLiteral("Reset-pass-1")), 1);
        ASSERT_TRUE(reset);
        EXPECT_EQ(reset->error().errorCode(), ResponseErrorCode::NoError);
        EXPECT_TRUE(opens(user(target), QStringLiteral("Reset-pass-1")));
    }
}

TEST_F(HandlerTest, ProfileStatusAndRole)
{
    UserProperties fields;
    fields.setFirstName(QStringLiteral("Ann"));
    fields.setEmailAddresses({ QStringLiteral("a@x.org"), QStringLiteral("b@x.org") });
    fields.setIsUserFromDirectoryServer(true);
    // User 2 sets his own fields. Only the first e-mail address is kept, and the directory-server
    // flag is not taken from the request.
    ASSERT_TRUE(run(SetUserProfileFieldsRequest(1, 2, fields), 2));
    EXPECT_EQ(user(2).properties().firstName(), QStringLiteral("Ann"));
    EXPECT_EQ(user(2).properties().emailAddresses(), QStringList { QStringLiteral("a@x.org") });
    // The flags are no profile fields.
    EXPECT_FALSE(user(2).properties().isUserFromDirectoryServer());

    // Default properties store an e-mail list holding a single empty string.
    ASSERT_TRUE(run(SetUserProfileFieldsRequest(2, 2, UserProperties()), 2));
    EXPECT_EQ(user(2).properties().emailAddresses(), QStringList { QString() });

    // An unknown user is logged and refused, not answered as done.
    LogCapture log;
    const auto unknown = run(SetUserProfileFieldsRequest(3, 99, fields), 1);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->error().errorCode(), ResponseErrorCode::CommonError);
    EXPECT_EQ(unknown->error().errorText(), QStringLiteral("User not found by userId=99."));
    EXPECT_TRUE(log.texts(QtCriticalMsg).contains(QStringLiteral("User not found by userId=99.")));

    // The administrator sets status and role. Each is read back from the engine.
    ASSERT_TRUE(run(SetUserStatusRequest(4, 3, UserStatus::Suspended), 1));
    EXPECT_EQ(user(3).status(), UserStatus::Suspended);
    ASSERT_TRUE(run(SetUserAdminRoleRequest(5, 3, true), 1));
    EXPECT_TRUE(user(3).isAdmin());
}

TEST_F(HandlerTest, ThumbnailsAreSmallJpegsAndChecksumsFollowPictures)
{
    engine()->userPictureEngine()->setUserPicture(2, pngBytes(200, 120), UserPictureProperties());
    // From ids {2, 3, 2} the duplicate collapses. User 3 has no picture and gets an empty entry,
    // so the keys are {2, 3}.
    const auto thumbnails = runAs<UserThumbnailsResponse>(UserThumbnailsRequest(1, { 2, 3, 2 }), 1);
    ASSERT_TRUE(thumbnails);
    ASSERT_EQ(thumbnails->userThumbnails().keys(), (QList<qint64> { 2, 3 }));
    EXPECT_TRUE(thumbnails->userThumbnails().value(3).isEmpty());
    // Decoded as JPEG, which needs the image plugin at run time.
    const QImage thumbnail = QImage::fromData(thumbnails->userThumbnails().value(2), "JPEG");
    ASSERT_FALSE(thumbnail.isNull());
    // A 200×120 source comes back as a 64×64 thumbnail.
    EXPECT_EQ(thumbnail.size(), QSize(64, 64));

    // User 3 shares no room with user 2: for user 2 his new picture changes
    // only the checksum over all users.
    const auto before = runAs<UserPicturesChecksumResponse>(UserPicturesChecksumRequest(2), 2);
    ASSERT_TRUE(before);
    engine()->userPictureEngine()->setUserPicture(3, pngBytes(10, 10), UserPictureProperties());
    const auto after = runAs<UserPicturesChecksumResponse>(UserPicturesChecksumRequest(3), 2);
    ASSERT_TRUE(after);
    EXPECT_NE(after->allUserPicturesChecksum(), before->allUserPicturesChecksum());
    // User 3 shares no room with user 2, so the mutual-rooms checksum stays the same while the
    // all-users one changes.
    EXPECT_EQ(after->byMutualRoomsUserPicturesChecksum(), before->byMutualRoomsUserPicturesChecksum());
    // A picture of a room mate changes both.
    engine()->userPictureEngine()->setUserPicture(1, pngBytes(12, 12), UserPictureProperties());
    const auto mate = runAs<UserPicturesChecksumResponse>(UserPicturesChecksumRequest(4), 2);
    ASSERT_TRUE(mate);
    // User 1 shares room 10 with user 2, so his picture changes the mutual-rooms checksum.
    EXPECT_NE(mate->byMutualRoomsUserPicturesChecksum(), after->byMutualRoomsUserPicturesChecksum());
}

TEST_F(HandlerTest, PicturesBySetAndGet)
{
    EXPECT_EQ(
        run(SetUserPictureRequest(1, 99, QByteArray("x"), UserPictureProperties()), 1)->error().errorText(),
        QStringLiteral("User not found by userId=99."));
    ASSERT_TRUE(run(SetUserPictureRequest(2, 2, pngBytes(8, 8), UserPictureProperties()), 2));
    // The picture's last-modified stamp, used as the client's known version below.
    const qint64 stamp = engine()->userPictureEngine()->userPictureLastModified(2);
    // A stamp of -1 gets the full picture, marked CreatedOrUpdated.
    const auto full = runAs<UserPictureResponse>(UserPictureRequest(3, 2, -1), 1);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->status(), UserPictureResponse::CreatedOrUpdated);
    EXPECT_EQ(full->userPicture().imageData(), pngBytes(8, 8));
    // A stamp equal to the stored one gets StatusNotModified and a null picture.
    const auto current = runAs<UserPictureResponse>(UserPictureRequest(4, 2, stamp), 1);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->status(), UserPictureResponse::StatusNotModified);
    EXPECT_TRUE(current->userPicture().isNull());
    // Empty data removes the picture, after which the same stamp gets StatusNotFound.
    ASSERT_TRUE(run(SetUserPictureRequest(5, 2, QByteArray(), UserPictureProperties()), 2));
    EXPECT_EQ(runAs<UserPictureResponse>(UserPictureRequest(6, 2, stamp), 1)->status(),
        UserPictureResponse::StatusNotFound);
}

// ---------------------------------------------------------------- lookups

TEST_F(HandlerTest, SearchFindsAtMostFiveIgnoringCaseAndBlanks)
{
    // With user2 these make nine names that start with "user2". The search must cut them to five.
    for (qint64 id = 20; id < 28; ++id)
        addUser(id);
    // The query "  USER2 " is matched after trimming and regardless of case.
    const auto found = runAs<SearchUserResponse>(SearchUserRequest(1, QStringLiteral("  USER2 ")), 2);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->foundUsers().size(), 5);
    for (const User& u : found->foundUsers()) {
        EXPECT_TRUE(u.userName().startsWith(QStringLiteral("user2"))) << u.userName().toStdString();
        EXPECT_TRUE(u.passwordHash().isEmpty());
    }
    // A query of blanks only finds no one.
    EXPECT_TRUE(
        runAs<SearchUserResponse>(SearchUserRequest(2, QStringLiteral("   ")), 2)->foundUsers().isEmpty());
}

TEST_F(HandlerTest, UsersAndRoomsByIds)
{
    // From ids {3, 99, 2} the unknown 99 drops out. The result is read back as {2, 3}, not in
    // request order, and without password hashes.
    const auto users = runAs<UsersByUserIdsResponse>(UsersByUserIdsRequest(1, { 3, 99, 2 }), 2);
    ASSERT_TRUE(users);
    EXPECT_EQ(users->users().userIds().toList(), (QList<qint64> { 2, 3 }));
    for (const User& u : users->users())
        EXPECT_TRUE(u.passwordHash().isEmpty());

    // Users 1 and 3 have a private room that user 2 is not in. That room is left out along with
    // unknown 77, and only room 10's relations, for users 1 and 2, come back.
    engine()->roomEngine()->createPrivateRoom(1, 3);
    const qint64 privateRoomId = engine()->roomEngine()->privateRoomOfUsers(1, 3).roomId();
    const auto rooms = runAs<RoomsByRoomIdsResponse>(RoomsByRoomIdsRequest(2, { privateRoomId, 10, 77 }), 2);
    ASSERT_TRUE(rooms);
    EXPECT_EQ(rooms->rooms().roomIds().toList(), QList<qint64> { 10 });
    EXPECT_EQ(rooms->userToRoomRelations().userIds().toList(), (QList<qint64> { 1, 2 }));
}

TEST_F(HandlerTest, PresenceOfVisibleUsersOnlyAndNothingKeptForOthers)
{
    // User 4 is alone in room 11, so he shares no room with user 2.
    addUser(4);
    addRoom(11, { 4 });
    PresenceStatusManager* presence = m_server->presenceStatusManager();
    // The entry count before the lookups. Asking about unknown ids must not add entries.
    const qsizetype entries = presence->entryCount();

    // The administrator's empty list returns every user, all offline since no session exists.
    const auto all = runAs<PresenceStatusesResponse>(PresenceStatusesRequest(1, {}), 1);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->presenceStatuses().keys(), (QList<qint64> { 1, 2, 3, 4 }));
    for (const PresenceStatus status : all->presenceStatuses())
        EXPECT_EQ(status, PresenceStatus::Offline);

    // A plain user sees his room mates and himself; ids in any order.
    const auto mates = runAs<PresenceStatusesResponse>(PresenceStatusesRequest(2, { 3, 2, 99, 1, 4 }), 2);
    ASSERT_TRUE(mates);
    EXPECT_EQ(mates->presenceStatuses().keys(), (QList<qint64> { 1, 2 }));
    // User 3 is in no room, so an empty list returns only him.
    const auto alone = runAs<PresenceStatusesResponse>(PresenceStatusesRequest(3, {}), 3);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->presenceStatuses().keys(), QList<qint64> { 3 });

    // 50000 unknown ids, under the 100000 bound, are answered with nothing and leave no entries
    // behind.
    QList<qint64> unknown;
    for (qint64 id = 1000; id < 1000 + 50000; ++id)
        unknown.append(id);
    const auto none = runAs<PresenceStatusesResponse>(PresenceStatusesRequest(4, unknown), 1);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->presenceStatuses().isEmpty());
    EXPECT_EQ(presence->entryCount(), entries);
}

TEST_F(HandlerTest, LookupsOverTheirBoundAreRefusedWithAServerErrorEvent)
{
    UserSession* session = createSession(1, ClientType::Windows);
    session_test::Client& client = connectClient(session->userSessionId());
    // Drains what the server sent on connecting, so each case sees only its own reply.
    repliesSoFar(client);
    // Each list is one over its bound: 100001, 5001, 5001 and 1001 copies of id 5.
    const struct
    {
        const char* name;
        RequestPtr request;
        QString text;
    } cases[] = {
        { "presence", make<PresenceStatusesRequest>(1, QList<qint64>(100001, 5)),
            QStringLiteral("Too many ids in PresenceStatusesRequest: 100001; at most 100000 allowed") },
        { "users", make<UsersByUserIdsRequest>(2, QList<qint64>(5001, 5)),
            QStringLiteral("Too many ids in UsersByUserIdsRequest: 5001; at most 5000 allowed") },
        { "rooms", make<RoomsByRoomIdsRequest>(3, QList<qint64>(5001, 5)),
            QStringLiteral("Too many ids in RoomsByRoomIdsRequest: 5001; at most 5000 allowed") },
        { "thumbnails", make<UserThumbnailsRequest>(4, QList<qint64>(1001, 5)),
            QStringLiteral("Too many user ids in UserThumbnailsRequest: 1001; at most 1000 allowed") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deliver(client, *c.request);
        const processor_test::Messages replies = repliesSoFar(client);
        // One message is the only reply: the server error event whose explanation carries the
        // bound. No normal response is sent.
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(explanationOf(*replies[0]), c.text);
    }
}

// ---------------------------------------------------------------- session state

TEST_F(HandlerTest, ReadTimestampsAreClampedAndMismatchedListsIgnored)
{
    TextMessageEngine* messages = engine()->textMessageEngine();
    // Two messages from user 1 in room 10. User 2 has read neither yet.
    const qint64 a = messages->createTextMessage(1, 10, 0, TextMessageType::Regular,
        TextMarkupType::TextPlain, QStringLiteral("a"), TextMessageProperties());
    const qint64 b = messages->createTextMessage(1, 10, 0, TextMessageType::Regular,
        TextMarkupType::TextPlain, QStringLiteral("b"), TextMessageProperties());
    // Reads user 2's stored read time for a message, or -1 when none is stored.
    const auto readBy2 = [&](qint64 id) {
        return messages->textMessageByTextMessageId(id)
            .properties()
            .textMessageReadTimestamps()
            .readUtcMillis(2, -1);
    };
    // Two ids, three times: nothing stored, and the reply says so.
    LogCapture log;
    const auto mismatched = run(SetTextMessagesReadTimestampsRequest(1, { a, b }, { 5, 6, 7 }), 2);
    ASSERT_TRUE(mismatched);
    EXPECT_EQ(mismatched->error().errorCode(), ResponseErrorCode::CommonError);
    EXPECT_EQ(mismatched->error().errorText(),
        QStringLiteral("The read timestamps do not match the text messages: 3 for 2"));
    EXPECT_TRUE(log.texts(QtWarningMsg).contains(mismatched->error().errorText()));
    EXPECT_EQ(readBy2(a), -1);
    EXPECT_EQ(readBy2(b), -1);

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // A read time of 0 is expected to be raised to the fixed floor below. One set an hour ahead is
    // expected to be lowered to the server's time, which falls between before and after.
    ASSERT_TRUE(run(SetTextMessagesReadTimestampsRequest(2, { a, b }, { 0, before + 3600000 }), 2));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(readBy2(a), 1658610000000);
    EXPECT_GE(readBy2(b), before);
    EXPECT_LE(readBy2(b), after);
}

TEST_F(HandlerTest, SessionSettingsIdleStateAndChosenPresence)
{
    UserSession* session = createSession(2, ClientType::Windows);
    QSignalSpy settings(session, &UserSession::userSessionSettingsChanged);
    QSignalSpy idle(session, &UserSession::idleStateChanged);
    const UserSessionSettings echo(true, false, true);
    // Each request is sent twice. The second one matches the stored state, so each signal must
    // fire only once.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(run(SetUserSessionSettingsRequest(1, echo), 2, session->userSessionId()));
        ASSERT_TRUE(run(SetIdleStateRequest(2, true), 2, session->userSessionId()));
    }
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(idle.count(), 1);
    EXPECT_EQ(session->userSessionSettings(), echo);
    EXPECT_TRUE(session->isIdleState());

    // The chosen presence is recorded for user 2, as found through his session.
    ASSERT_TRUE(run(SetPresenceStatusRequest(3, PresenceStatus::BusyWorking), 2, session->userSessionId()));
    EXPECT_EQ(m_server->presenceStatusManager()->chosenPresenceStatus(2), PresenceStatus::BusyWorking);
    // Without a session nothing changes, and the reply is the same.
    const auto gone = run(SetPresenceStatusRequest(4, PresenceStatus::Sleeping), 2, QByteArray("gone"));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->error().errorCode(), ResponseErrorCode::NoError);
    EXPECT_EQ(m_server->presenceStatusManager()->chosenPresenceStatus(2), PresenceStatus::BusyWorking);
}

TEST_F(HandlerTest, LogoutAnswersThenEndsTheSessionAndClosesItsConnection)
{
    // A mobile session with a device token. The checks below show it still ends on logout.
    UserSession* session = createSession(2, ClientType::Android, QStringLiteral("device"));
    const QByteArray id = session->userSessionId();
    session_test::Client& client = connectClient(id);
    // Drains what was sent on connecting, so the next message read is the logout reply.
    repliesSoFar(client);
    deliver(client, LogoutRequest(7));
    // The reply arrives before the session ends, and carries the request's id 7.
    const auto reply = nextAs<LogoutResponse>(client);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->requestId(), 7);
    // Runs pending deferred deletions so the session's teardown can go ahead.
    session_test::runDeferredDeletions();
    // Even a mobile session with a device token ends.
    EXPECT_TRUE(server_test::waitUntil([&] { return !pool()->userSessionByUserSessionId(id); }));
    EXPECT_TRUE(
        server_test::waitUntil([&] { return client.socket->state() != QAbstractSocket::ConnectedState; }));
}

} // namespace
