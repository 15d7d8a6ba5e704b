#include "DefaultDataFiller.h"

#include "DefaultUserPictures.h"
#include "Engine.h"
#include "PasswordHasher.h"
#include "RoomEngine.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "prime/RandomUtil.h"
#include "room/Room.h"
#include "room/UserToRoomRelation.h"
#include "sets/UserToRoomRelationSet.h"
#include "user/PasswordHash.h"
#include "user/User.h"

#include <QDateTime>
#include <QDebug>

namespace {

const QString VideoUrl = QStringLiteral("https://halvet.app/videos/getting-started");
const QString WebSiteUrl = QStringLiteral("https://halvet.app");

struct DefaultAccount
{
    QString userName;
    QString displayName;
    bool isAdministrator;
    QByteArray picture;
};

// Letters and digits, less those easily taken for one another (0 O o, 1 l I):
// a shell takes them unquoted, the password rules accept them, and a person
// copies them from a log without mistakes.
const QString PasswordAlphabet = QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");

// Each text starts with a line feed and ends every line with one.
QString linesText(const QStringList& lines)
{
    QString text = QStringLiteral("\n");
    for (const QString& line : lines) {
        text += line + QLatin1Char('\n');
    }
    return text;
}

QString link(const QString& url, const QString& text)
{
    return QStringLiteral("<a href=\"") + url + QStringLiteral("\">") + text + QStringLiteral("</a>");
}

// The password is not in the message: it is shown once, in the log.
QString greetingText(const QString& userName)
{
    return linesText({
        QStringLiteral("<p>Hello, I'm a test user. You can log into my account to test chat functions</p>"),
        QStringLiteral("<ul>"),
        QStringLiteral("\t<li>Log in as <em>") + userName
            + QStringLiteral("</em> with the password the server logged at its first start</li>"),
        QStringLiteral("\t<li>Watch our ") + link(VideoUrl, QStringLiteral("getting started"))
            + QStringLiteral(" tutorials"),
        QStringLiteral(" to learn how to use Halvet test users.</li>"),
        QStringLiteral("</ul>"),
    });
}

} // namespace

DefaultDataFiller::DefaultDataFiller(Engine* engine, bool isCloud, PasswordHasher* hasher)
    : m_engine(engine)
    , m_isCloud(isCloud)
    , m_hasher(hasher)
{
}

QStringList DefaultDataFiller::makeAll(const QStringList& passwords)
{
    QStringList made;
    for (const QString& password : passwords)
        made.append(PasswordHash::make(password));
    return made;
}

QString DefaultDataFiller::bobGreetingText()
{
    return greetingText(QStringLiteral("bob"));
}

QString DefaultDataFiller::aliceGreetingText()
{
    return greetingText(QStringLiteral("alice"));
}

QString DefaultDataFiller::generatePassword()
{
    // One byte per character, drawn again when it falls beyond the largest
    // multiple of the alphabet's size, so that every character is equally
    // likely.
    const int size = int(PasswordAlphabet.size());
    const int limit = 256 - 256 % size;
    QString password;
    while (password.size() < PasswordLength) {
        for (const char byte : RandomUtil::generateRandomBytes(PasswordLength)) {
            const int value = quint8(byte);
            if (value < limit && password.size() < PasswordLength)
                password.append(PasswordAlphabet.at(value % size));
        }
    }
    return password;
}

QString DefaultDataFiller::welcomeText()
{
    return linesText({
        QStringLiteral("<h2>Welcome to Halvet Messenger!") + QString::fromUcs4(U"\U0001F44B")
            + QStringLiteral("</h2>"),
        QStringLiteral("<p>You've successfully set up a new Halvet server and can now begin creating your"),
        QStringLiteral(" collaboration space. Here's what you can do next:</p>"),
        QStringLiteral("<ul>"),
        QStringLiteral("\t<li>Watch our getting started ") + link(VideoUrl, QStringLiteral("video guide")),
        QStringLiteral("to get acquainted with Halvet setup and usage</li>"),
        QStringLiteral("\t<li>Use the test users Alice and Bob to practice and explore the platform</li>"),
        QStringLiteral("\t<li>Start setting up the collaboration environment for your team members when "
                       "you're ready</li>"),
        QStringLiteral("\t<li>Contact our live 24/7 support via live chat button at ")
            + link(WebSiteUrl, QStringLiteral("halvet.app")) + QStringLiteral(" if you have issues</li>"),
        QStringLiteral("\t<li>Let us know what we can do to make Halvet better via ")
            + link(WebSiteUrl + QStringLiteral("/feedback"), QStringLiteral("feedback"))
            + QStringLiteral(" form</li>"),
        QStringLiteral("</ul>"),
    });
}

void DefaultDataFiller::fill()
{
    const DefaultUserPictures& pictures = defaultUserPictures();
    const QList<DefaultAccount> accounts = {
        { QStringLiteral("admin"), QStringLiteral("Admin"), true, pictures.administrator },
        { QStringLiteral("bob"), QStringLiteral("Bob (Test User)"), false, pictures.bob },
        { QStringLiteral("alice"), QStringLiteral("Alice (Test User)"), false, pictures.alice },
    };
    // A password of its own for each account, drawn now: a new server must
    // not open to a password that anyone could read anywhere else.
    QStringList passwords;
    for (qsizetype i = 0; i < accounts.size(); ++i)
        passwords.append(generatePassword());
    const QStringList passwordHashes = m_hasher ? m_hasher->makeAndWait(passwords) : makeAll(passwords);

    UserEngine* userEngine = m_engine->userEngine();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const DefaultAccount& account = accounts.at(i);
        UserProperties properties;
        properties.setNickname(account.displayName);
        const qint64 time = m_isCloud && account.isAdministrator ? 0 : QDateTime::currentMSecsSinceEpoch();
        const qint64 userId = userEngine->nextUserId();
        userEngine->createUser(User(userId, account.userName, passwordHashes.at(i), UserStatus::Active,
            account.isAdministrator, properties, time, time));
        m_engine->userPictureEngine()->setUserPicture(userId, account.picture, UserPictureProperties());
        if (!userEngine->userById(userId).isNull()) {
            qWarning() << "Password of the default account" << account.userName << "is" << passwords.at(i)
                       << "- shown only this once; change it with --change-password --username"
                       << account.userName << "--password NEW-PASSWORD";
        }
    }

    const qint64 adminId = userEngine->userByUserName(QStringLiteral("admin")).userId();
    const qint64 bobId = userEngine->userByUserName(QStringLiteral("bob")).userId();
    const qint64 aliceId = userEngine->userByUserName(QStringLiteral("alice")).userId();

    RoomEngine* roomEngine = m_engine->roomEngine();
    roomEngine->createPrivateRoom(adminId, bobId);
    roomEngine->createPrivateRoom(adminId, aliceId);
    const qint64 bobRoomId = roomEngine->privateRoomOfUsers(adminId, bobId).roomId();
    const qint64 aliceRoomId = roomEngine->privateRoomOfUsers(adminId, aliceId).roomId();

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const Room welcomeRoom(
        roomEngine->nextRoomId(), RoomType::Public, QStringLiteral("Welcome!"), RoomProperties(), now, now);
    UserToRoomRelationProperties pinned;
    pinned.setIsPinned(true);
    UserToRoomRelationSet relations;
    for (const qint64 userId : { adminId, bobId, aliceId }) {
        relations.insertOrUpdate(UserToRoomRelation(userId, welcomeRoom.roomId(), pinned));
    }
    roomEngine->createRoom(welcomeRoom, relations);

    TextMessageEngine* textMessageEngine = m_engine->textMessageEngine();
    const auto post = [&](qint64 authorId, qint64 roomId, const QString& text) {
        textMessageEngine->createTextMessage(authorId, roomId, 0, TextMessageType::Regular,
            TextMarkupType::TextHtml, text, TextMessageProperties());
    };
    post(bobId, bobRoomId, bobGreetingText());
    post(aliceId, aliceRoomId, aliceGreetingText());
    // The welcome is bob's: the administrator reads it as a message from
    // someone else, unread.
    post(bobId, welcomeRoom.roomId(), welcomeText());
}
