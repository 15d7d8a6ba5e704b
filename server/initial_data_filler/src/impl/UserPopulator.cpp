/*
 * Creates users on a timer, the administrator first and then one character per user, up to the
 * configured count. A user is created only once the hash of its base name is stored. Until then
 * the tick requests the hash and ends, and the next tick retries the same pending user held in
 * m_next. Login names stay unique by numbering repeats of a base name, and each user's picture
 * file is stored when it can be read.
 */
#include "impl/UserPopulator.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "PasswordHasher.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "green_timer/GreenTimer.h"
#include "impl/TestDataFillerContext.h"
#include "prime/FileUtil.h"
#include "user/User.h"

#include <QDateTime>
#include <QDebug>

namespace initial_data_filler_impl {

UserPopulator::UserPopulator(TestDataFillerContext* context)
    : m_context(context)
    , m_characterSource(context->config())
{
}

void UserPopulator::startAndDeleteLaterWhenDone()
{
    if (m_timer) {
        qCritical() << "Already started";
        return;
    }
    qDebug() << "### Creating users...";
    m_progress = PopulatorProgress(QStringLiteral("users"), m_context->config().totalNumberOfUsers());

    // The administrator first, counted apart from the configured users.
    m_next.isNull = false;
    m_next.userName = QStringLiteral("admin");
    m_next.displayName = QStringLiteral("Admin");
    // Created like any user but not counted, so the configured number of test users still follows.
    m_isNextCounted = false;

    m_timer = new GreenTimer(this);
    connect(m_timer, &GreenTimer::timeout, this, &UserPopulator::createNextUsers);
    m_timer->setInterval(0);
    m_timer->start();
}

void UserPopulator::createNextUsers()
{
    m_progress.startStep();
    while (m_progress.isStepTimeLeft()) {
        if (m_next.isNull) {
            // A negative total makes no user.
            if (m_progress.createdCount() >= m_context->config().totalNumberOfUsers()) {
                finish();
                break;
            }
            m_next = m_characterSource.next();
            m_isNextCounted = true;
        }
        // Users of one character share its password, hashed once on the
        // server's password workers; the step ends while it is made.
        const auto hash = m_passwordHashes.constFind(m_next.userName);
        if (hash == m_passwordHashes.constEnd() || hash->isEmpty()) {
            requestPasswordHash(m_next.userName);
            // Breaks with m_next kept, so the same user is tried again on the next tick.
            break;
        }
        createUser(m_next, *hash);
        if (m_isNextCounted)
            m_progress.countCreated();
        // Null again, so the next pass draws a new character.
        m_next = Character();
    }
    qDebug().noquote() << m_progress.toString();
}

void UserPopulator::requestPasswordHash(const QString& password)
{
    // Already queued or done; an empty value means the request is still in flight.
    if (m_passwordHashes.contains(password))
        return;
    // Empty while it is being made; when the workers have no room, asked
    // again on the next tick.
    const bool isQueued
        = m_context->server()->passwordHasher()->make(password, PasswordHasher::Priority::Background, this,
            [this, password](const QString& stored) { m_passwordHashes.insert(password, stored); });
    // A refused request records nothing, so the next tick asks again.
    if (isQueued)
        m_passwordHashes.insert(password, QString());
}

QString UserPopulator::uniqueUserName(
    Engine* engine, const QString& baseName, qint32 firstNumber, qint32* number)
{
    qint32 n = firstNumber;
    for (;;) {
        const QString userName = n == 0 ? baseName : baseName + QString::number(n);
        // The storage refuses a second user of one name by throwing; a taken
        // name moves on to the next number instead.
        if (engine->userEngine()->userByUserName(userName).isNull()) {
            *number = n;
            return userName;
        }
        ++n;
    }
}

void UserPopulator::createUser(const Character& character, const QString& passwordHash)
{
    Engine* engine = m_context->server()->engine();
    qint32 number = 0;
    // The first "ab" user is "ab", and 1 is stored. The second tries "ab1"; if that is taken it
    // takes "ab2" and stores 3, and its display name gets " 2" appended.
    const QString userName
        = uniqueUserName(engine, character.userName, m_countByBaseName.value(character.userName, 0), &number);
    m_countByBaseName.insert(character.userName, number + 1);
    const QString displayName = number == 0
        ? character.displayName
        : character.displayName + QLatin1Char(' ') + QString::number(number);

    UserProperties properties;
    properties.setNickname(displayName);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Administrator rights go by base name, not by whether the user is counted.
    const bool isAdministrator = character.userName == QStringLiteral("admin");
    const qint64 userId = engine->userEngine()->nextUserId();
    engine->userEngine()->createUser(
        User(userId, userName, passwordHash, UserStatus::Active, isAdministrator, properties, now, now));

    QByteArray picture;
    // A missing, unreadable or empty picture leaves the user without one.
    if (FileUtil::readAll(character.pictureFilePath, &picture) && !picture.isEmpty()) {
        engine->userPictureEngine()->setUserPicture(userId, picture, UserPictureProperties());
    }
}

void UserPopulator::finish()
{
    qDebug() << "Done.";
    // Stopped before signalling; deletion waits for the event loop.
    m_timer->stop();
    emit done();
    deleteLater();
}

} // namespace initial_data_filler_impl
