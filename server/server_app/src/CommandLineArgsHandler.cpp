#include "CommandLineArgsHandler.h"

#include "Engine.h"
#include "HalvetUserNameInputValidator.h"
#include "UserEngine.h"
#include "UserSessionSnapshotEngine.h"
#include "input_validators/PasswordInputValidator.h"
#include "input_validators/UserNameInputValidator.h"
#include "user/PasswordHash.h"

#include <QDateTime>
#include <QDebug>

namespace {

const QString CreateAdminFailed = QStringLiteral("Failed to create user with admin rights. ");
const QString UpdatePasswordFailed = QStringLiteral("Failed to update user password. ");

// Every user of the system checks passwords with the extended rules.
constexpr int ExtendedPasswordCheck = 1;

} // namespace

CommandLineArgsHandler::CommandLineArgsHandler(const CommandLineArgs& args)
    : m_args(args)
{
}

CommandLineArgsHandler::Outcome CommandLineArgsHandler::execute(Engine* engine) const
{
    if (m_args.createAdmin()) {
        return executeCreateAdminCommand(engine);
    }
    if (m_args.changePassword()) {
        return executeUpdateUserPasswordCommand(engine);
    }
    return Outcome::Done;
}

CommandLineArgsHandler::Outcome CommandLineArgsHandler::executeCreateAdminCommand(Engine* engine) const
{
    // The rules alone first: a name they refuse is a mistake on the command
    // line, a name that is merely taken is an account that exists already.
    const InputValidationResult rules = UserNameInputValidator().validate(m_args.userName());
    if (!rules.isValid()) {
        qWarning() << CreateAdminFailed + rules.errorText();
        return Outcome::Failed;
    }
    const InputValidationResult free = HalvetUserNameInputValidator(engine).validate(m_args.userName());
    if (!free.isValid()) {
        qWarning() << CreateAdminFailed + free.errorText();
        return Outcome::Skipped;
    }
    const InputValidationResult password
        = PasswordInputValidator(ExtendedPasswordCheck).validate(m_args.password());
    if (!password.isValid()) {
        qWarning() << CreateAdminFailed + password.errorText();
        return Outcome::Failed;
    }

    // Stored as the validator normalised it, the form sign-in and the
    // "taken" check look names up by.
    const QString userName = rules.text();
    UserProperties properties;
    properties.setNickname(QStringLiteral("Administrator ") + userName);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserEngine* users = engine->userEngine();
    // Hashed here, on the main thread: the start-up waits for it before
    // anyone is served.
    const User user(users->nextUserId(), userName, PasswordHash::make(m_args.password()), UserStatus::Active,
        true, properties, now, now);
    users->createUser(user);

    const User stored = users->userById(user.userId());
    // On disk before it is reported: the start may still end at once (a
    // port that cannot be bound), long before the turn would commit.
    if (stored.isNull() || stored.userName() != userName || !stored.isAdmin() || !engine->commitTurn()) {
        qCritical() << CreateAdminFailed + QStringLiteral("The account was not stored.");
        return Outcome::Failed;
    }
    qInfo() << QStringLiteral("Admin account created. Username: ") + userName;
    return Outcome::Done;
}

CommandLineArgsHandler::Outcome CommandLineArgsHandler::executeUpdateUserPasswordCommand(Engine* engine) const
{
    const InputValidationResult password
        = PasswordInputValidator(ExtendedPasswordCheck).validate(m_args.password());
    if (!password.isValid()) {
        qWarning() << UpdatePasswordFailed + password.errorText();
        return Outcome::Failed;
    }
    UserEngine* users = engine->userEngine();
    // Found under its own name or the normalised one, as sign-in finds it.
    const User user = users->userByNormalizedUserName(m_args.userName());
    if (user.isNull()) {
        qWarning() << QStringLiteral("User with username: ") + m_args.userName()
                + QStringLiteral(" not found.");
        return Outcome::Failed;
    }
    const QString passwordHash = PasswordHash::make(m_args.password());
    const User changed(user.userId(), user.userName(), passwordHash, user.status(), user.isAdmin(),
        user.properties(), user.createdUtcMillis(), QDateTime::currentMSecsSinceEpoch());
    users->updateUser(changed);
    // A reset after a stolen password must lock the old holder out, as a
    // reset through a client does: none of the user's saved sessions (Web
    // logins, mobile devices) made with the old password comes back when
    // the server starts serving.
    engine->userSessionSnapshotEngine()->deleteUserSessionSnapshotsOfUser(user.userId());

    if (users->userById(user.userId()).passwordHash() != passwordHash || !engine->commitTurn()) {
        qCritical() << UpdatePasswordFailed + QStringLiteral("The change was not stored.");
        return Outcome::Failed;
    }
    qInfo() << QStringLiteral("Successfully updated password of user: ") + m_args.userName();
    return Outcome::Done;
}
