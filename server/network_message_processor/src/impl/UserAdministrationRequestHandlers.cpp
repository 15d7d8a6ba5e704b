/*
 * Handles account administration and per-user lookups: creating users, renaming, changing
 * passwords, profile fields, status, admin role, logout, picture checksums and thumbnails. Most
 * handlers answer synchronously from handle(). They read the stored User and write back a copy
 * built by changedUser. User creation and password change run from start() instead, because the
 * password is hashed asynchronously by the server's PasswordHasher. For a requester who is not an
 * administrator, the current password is first verified behind the SignInThrottle, and each path
 * of these two handlers ends in finalize().
 */
#include "UserAdministrationRequestHandlers.h"

#include "CreateUserResponse.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "HalvetUserNameInputValidator.h"
#include "PasswordHasher.h"
#include "SetUserNameResponse.h"
#include "SetUserPasswordResponse.h"
#include "SignInThrottle.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "UserPicturesChecksumResponse.h"
#include "UserSession.h"
#include "UserThumbnailsResponse.h"
#include "UserToRoomRelationEngine.h"
#include "input_validators/PasswordInputValidator.h"

#include <QDateTime>
#include <QDebug>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

// Every user's password is checked with the extended rules.
constexpr int kExtendedPasswordCheck = 1;

// A refusal: CommonError with the text.
ResponseError commonError(const QString& text)
{
    return ResponseError(text);
}

} // namespace

// Keeps the stored id and creation time, takes every other field from the arguments, and stamps
// last-modified with the current time. Every update in this file goes through it, so each one
// moves the modified time.
User changedUser(const User& stored, const QString& userName, const QString& passwordHash, UserStatus status,
    bool isAdmin, const UserProperties& properties)
{
    return User(stored.userId(), userName, passwordHash, status, isAdmin, properties,
        stored.createdUtcMillis(), QDateTime::currentMSecsSinceEpoch());
}

void CreateUserRequestHandler::start()
{
    Engine* engine = server()->engine();
    // Finalizes with a null User; it is captured by reference and used only within start().
    const auto refuse = [&](const QString& text) {
        finalize(new CreateUserResponse(m_request.requestId(), commonError(text), User()));
    };
    // The name and the password are validated before hashing, so a bad input costs no hash.
    const InputValidationResult name = HalvetUserNameInputValidator(engine).validate(m_request.userName());
    if (!name.isValid())
        return refuse(name.errorText());
    const InputValidationResult password
        = PasswordInputValidator(kExtendedPasswordCheck).validate(m_request.password());
    if (!password.isValid())
        return refuse(password.errorText());
    // When make returns false the job was not taken, and the request is refused with the hasher's
    // busy text; otherwise store runs later with the hash.
    if (!server()->passwordHasher()->make(m_request.password(), PasswordHasher::Priority::Background, this,
            [this](const QString& passwordHash) { store(passwordHash); }))
        refuse(PasswordHasher::busyText());
}

void CreateUserRequestHandler::store(const QString& passwordHash)
{
    Engine* engine = server()->engine();
    // The name may have been taken while the password was hashed.
    const InputValidationResult name = HalvetUserNameInputValidator(engine).validate(m_request.userName());
    // A name that became invalid while hashing refuses the request with the validator's text, and
    // nothing is created.
    if (!name.isValid()) {
        finalize(new CreateUserResponse(m_request.requestId(), commonError(name.errorText()), User()));
        return;
    }
    UserEngine* users = engine->userEngine();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The id is taken before createUser so the record can be read back under it.
    const qint64 newUserId = users->nextUserId();
    users->createUser(User(newUserId, m_request.userName(), passwordHash, UserStatus::Active, false,
        m_request.userProperties(), now, now));
    // Another account under the id would be no sign of success.
    const User stored = users->userById(newUserId);
    // The same now was passed as both created and modified time, so a matching creation time tells
    // this record apart from an older one with the same id.
    if (stored.isNull() || stored.userName() != m_request.userName() || stored.createdUtcMillis() != now) {
        finalize(new CreateUserResponse(
            m_request.requestId(), commonError(QStringLiteral("Cannot create user")), User()));
        return;
    }
    // The response returns the record as read back from storage, not the request's fields.
    finalize(new CreateUserResponse(m_request.requestId(), ResponseError(), stored));
}

Response* SetUserNameRequestHandler::handle()
{
    Engine* engine = server()->engine();
    const qint64 targetId = m_request.userId();
    // The target is checked before the name, so an unknown id answers not-found even when the name
    // is invalid; all three answers carry targetId.
    const User user = engine->userEngine()->userById(targetId);
    if (user.isNull())
        return new SetUserNameResponse(
            m_request.requestId(), commonError(Engine::userNotFoundText(targetId)), targetId);
    const InputValidationResult name = HalvetUserNameInputValidator(engine).validate(m_request.userName());
    if (!name.isValid())
        return new SetUserNameResponse(m_request.requestId(), commonError(name.errorText()), targetId);
    // Only the name changes; the hash, status, admin flag and properties come from the stored
    // user.
    engine->userEngine()->updateUser(changedUser(
        user, m_request.userName(), user.passwordHash(), user.status(), user.isAdmin(), user.properties()));
    return new SetUserNameResponse(m_request.requestId(), ResponseError(), targetId);
}

void SetUserPasswordRequestHandler::start()
{
    UserEngine* users = server()->engine()->userEngine();
    const qint64 targetId = m_request.userId();
    const User target = users->userById(targetId);
    // Both the target and the requester must exist; the target is checked first.
    if (target.isNull())
        return refuse(Engine::userNotFoundText(targetId));
    const User requester = users->userById(userId());
    if (requester.isNull())
        return refuse(Engine::userNotFoundText(userId()));
    // An administrator may reset anyone's password, his own included,
    // without knowing the current one.
    if (requester.isAdmin())
        return setNewPassword();
    // Anyone else proves the current one: a password check like a sign-in,
    // slowed and bounded by the same throttle, so that a session cannot be
    // used to guess its user's password, nor to keep the workers busy.
    SignInThrottle* throttle = server()->signInThrottle();
    // The callback gets mayCheck. When it is false, the request is refused with the busy text and
    // no verification runs.
    throttle->admit(
        target.userName(), peerAddress(), this,
        [this, throttle, target](bool mayCheck) {
            if (!mayCheck)
                return refuse(PasswordHasher::busyText());
            // The target is the one captured in start(), so verification uses its hash from that
            // moment.
            server()->passwordHasher()->verify(
                target, m_request.currentPassword(), this, [this, throttle](bool accepted) {
                    // The outcome is recorded before it is acted on, success and failure alike, so
                    // the throttle sees every completed check.
                    throttle->record(this,
                        accepted ? SignInThrottle::Outcome::Succeeded : SignInThrottle::Outcome::Failed);
                    if (!accepted)
                        return refuse(currentPasswordMismatchText());
                    // The new password is validated only after the current one is accepted, so a
                    // wrong current password is reported even when the new one is also invalid.
                    setNewPassword();
                });
        },
        tcpConnectionId(), RequestHandler::requester());
}

QString SetUserPasswordRequestHandler::currentPasswordMismatchText()
{
    return QStringLiteral("Provided current password and real current password do not match.");
}

void SetUserPasswordRequestHandler::setNewPassword()
{
    // The same extended rules as at user creation apply.
    const InputValidationResult password
        = PasswordInputValidator(kExtendedPasswordCheck).validate(m_request.newPassword());
    if (!password.isValid())
        return refuse(password.errorText());
    if (!server()->passwordHasher()->make(m_request.newPassword(), PasswordHasher::Priority::Background, this,
            [this](const QString& passwordHash) { store(passwordHash); }))
        refuse(PasswordHasher::busyText());
}

void SetUserPasswordRequestHandler::store(const QString& passwordHash)
{
    UserEngine* users = server()->engine()->userEngine();
    const qint64 targetId = m_request.userId();
    // As the user is now: he may have changed while the password was
    // hashed.
    const User target = users->userById(targetId);
    if (target.isNull())
        return refuse(Engine::userNotFoundText(targetId));
    UserProperties properties = target.properties();
    // A new password has been stored, so the forced-change flag is cleared.
    properties.setIsUserForcedToChangeItsPassword(false);
    users->updateUser(
        changedUser(target, target.userName(), passwordHash, target.status(), target.isAdmin(), properties));
    finalize(new SetUserPasswordResponse(m_request.requestId(), ResponseError(), targetId));
}

void SetUserPasswordRequestHandler::refuse(const QString& text)
{
    // Every refusal carries the requested user id, like the success response.
    finalize(new SetUserPasswordResponse(m_request.requestId(), commonError(text), m_request.userId()));
}

Response* SetUserProfileFieldsRequestHandler::handle()
{
    UserEngine* users = server()->engine()->userEngine();
    const User user = users->userById(m_request.userId());
    if (user.isNull()) {
        // Logged as before, and no longer answered as done.
        const QString text = Engine::userNotFoundText(m_request.userId());
        // The missing user is both logged as critical and returned as a CommonError.
        qCritical().noquote() << text;
        return new SetUserProfileFieldsResponse(m_request.requestId(), commonError(text));
    }
    // Thirteen profile fields are copied from the request. Every other member of the properties
    // keeps its stored value, the forced-change flag among them.
    const UserProperties& fields = m_request.userProfileFields();
    UserProperties properties = user.properties();
    properties.setTitle(fields.title());
    properties.setFirstName(fields.firstName());
    properties.setMiddleName(fields.middleName());
    properties.setLastName(fields.lastName());
    properties.setNickname(fields.nickname());
    properties.setDateOfBirth(fields.dateOfBirth());
    properties.setJobTitle(fields.jobTitle());
    properties.setJobDepartment(fields.jobDepartment());
    properties.setJobDescription(fields.jobDescription());
    properties.setPhoneNumbers(fields.phoneNumbers());
    properties.setEmailAddress(fields.emailAddress());
    properties.setSocialProfileUrls(fields.socialProfileUrls());
    properties.setPostalAddresses(fields.postalAddresses());
    users->updateUser(
        changedUser(user, user.userName(), user.passwordHash(), user.status(), user.isAdmin(), properties));
    return new SetUserProfileFieldsResponse(m_request.requestId(), ResponseError());
}

Response* SetUserStatusRequestHandler::handle()
{
    UserEngine* users = server()->engine()->userEngine();
    const User user = users->userById(m_request.userId());
    if (user.isNull()) {
        return new SetUserStatusResponse(
            m_request.requestId(), commonError(Engine::userNotFoundText(m_request.userId())));
    }
    // Only the status changes; every other field is carried over from the stored user.
    users->updateUser(changedUser(user, user.userName(), user.passwordHash(), m_request.userStatus(),
        user.isAdmin(), user.properties()));
    return new SetUserStatusResponse(m_request.requestId(), ResponseError());
}

Response* SetUserAdminRoleRequestHandler::handle()
{
    UserEngine* users = server()->engine()->userEngine();
    const User user = users->userById(m_request.userId());
    if (user.isNull()) {
        return new SetUserAdminRoleResponse(
            m_request.requestId(), commonError(Engine::userNotFoundText(m_request.userId())));
    }
    // Only the admin flag changes; every other field is carried over.
    users->updateUser(changedUser(
        user, user.userName(), user.passwordHash(), user.status(), m_request.isAdmin(), user.properties()));
    return new SetUserAdminRoleResponse(m_request.requestId(), ResponseError());
}

Response* LogoutRequestHandler::handle()
{
    // Deferred, so the reply is handed to the connection before the session
    // and its connections go.
    if (UserSession* session = userSession())
        session->deleteLater();
    // The reply has no error whether or not a session existed.
    return new LogoutResponse(m_request.requestId(), ResponseError());
}

Response* UserPicturesChecksumRequestHandler::handle()
{
    Engine* engine = server()->engine();
    UserPictureEngine* pictures = engine->userPictureEngine();
    // Two checksums are made, one over all users and one over the users sharing a room with the
    // requester; the response takes them in the order mutual, then all.
    const QByteArray all
        = pictures->userPicturesChecksum(engine->userEngine()->allUsers().userIds().toList());
    const QByteArray mutual = pictures->userPicturesChecksum(
        engine->userToRoomRelationEngine()->userIdsSharingRoomsWithUser(userId()));
    return new UserPicturesChecksumResponse(m_request.requestId(), mutual, all);
}

Response* UserThumbnailsRequestHandler::handle()
{
    const QList<qint64>& userIds = m_request.userIds();
    // Above kMaxUserIds no thumbnail is looked up; a server error event is raised and no response
    // is returned.
    if (userIds.size() > kMaxUserIds) {
        refuseWithServerErrorEvent(
            QStringLiteral("Too many user ids in UserThumbnailsRequest: %1; at most %2 allowed")
                .arg(userIds.size())
                .arg(kMaxUserIds));
        return nullptr;
    }
    UserPictureEngine* pictures = server()->engine()->userPictureEngine();
    QMap<qint64, QByteArray> thumbnails;
    // A repeated id is looked up only once; the result is a map keyed by user id.
    for (const qint64 id : userIds) {
        if (!thumbnails.contains(id))
            thumbnails.insert(id, pictures->userPictureThumbnail(id));
    }
    return new UserThumbnailsResponse(m_request.requestId(), thumbnails);
}

} // namespace network_message_processor_impl
