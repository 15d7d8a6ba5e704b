// Server-wide settings: defaults when nothing is stored, writes and events
// only on real changes, the server id, and the watcher of one kind.
#include "ServerPropertyEngine.h"
#include "ChildProcess.h"
#include "EngineTestSupport.h"
#include "LogCapture.h"
#include "ServerPropertyDao.h"
#include "ServerPropertyWatcher.h"
#include "directory/DirectoryFieldMapping.h"
#include "prime/HostPort.h"

#include <QRegularExpression>

#include <cstdio>
#include <functional>
#include <vector>

using namespace engine_test;

// In a child process: the server id a new database gets, as 32 hexadecimal
// digits on a line of its own on standard output.
HALVET_CHILD_SCENARIO(printServerIdOfANewDatabase)
{
    // The temporary directory gives each child run a brand-new database file, so no server id is
    // stored yet.
    QTemporaryDir dir;
    QByteArray id;
    {
        // The engine lives in an inner block, so it is destroyed after the id is read and before
        // anything is printed.
        engine_impl::EngineImpl engine(
            new storage_impl::StorageImpl(dir.filePath(QStringLiteral("halvet_server_database_v9.db"))));
        id = engine.serverPropertyEngine()->halvetServerId();
    }
    // The leading newline puts the id on a line of its own even if earlier output left a line
    // unfinished. The parent matches it with a multiline "^...$" pattern.
    std::printf("\n%s\n", id.toHex().constData());
}

class ServerPropertyEngineTest : public EngineFixture
{
protected:
    // Shorthand for the engine's server property engine used by every test below.
    ServerPropertyEngine* properties() { return engine()->serverPropertyEngine(); }
};

TEST_F(ServerPropertyEngineTest, GettersGiveTheDefaultsWhenNothingIsStored)
{
    // Permission getters yield allGranted and option getters their type's defaultValue when the
    // database holds nothing. None of these reads records an event.
    EXPECT_EQ(properties()->basicGlobalPermissions(), GlobalPermissions::allGranted());
    EXPECT_EQ(properties()->basicPublicRoomPermissions(), RoomPermissions::allGranted());
    EXPECT_EQ(properties()->basicPrivateRoomPermissions(), RoomPermissions::allGranted());
    EXPECT_EQ(properties()->webApiAccessTokens(), WebApiAccessTokens());
    EXPECT_EQ(properties()->serverSslOptions(), ServerSslOptions::defaultValue());
    EXPECT_EQ(properties()->pushNotificationOptions(), PushNotificationOptions::defaultValue());
    EXPECT_EQ(properties()->directoryServerOptions(), DirectoryServerOptions::defaultValue());
    EXPECT_EQ(properties()->smtpServerOptions(), SmtpServerOptions::defaultValue());
    EXPECT_EQ(properties()->userSelfRegistrationOptions(), UserSelfRegistrationOptions::defaultValue());
    // The option defaults are real records; "no certificate" is the null one.
    EXPECT_FALSE(properties()->serverSslOptions().isNull());
    EXPECT_FALSE(properties()->directoryServerOptions().isNull());
    // Unlike the other option kinds, a missing self-signed certificate reads as the null record.
    EXPECT_TRUE(properties()->selfSignedSslCertificateOptions().isNull());
    EXPECT_TRUE(recorder().texts().isEmpty());
}

TEST_F(ServerPropertyEngineTest, SettersWriteAndAnnounceOnlyChanges)
{
    // Each setter with two different values; the first is the kind's default
    // where it has one.
    using Setter = std::function<void(ServerPropertyEngine*, bool)>;
    // One token built from 1, -1 and 20 bytes of 'h'. The web api tokens lambda captures it by
    // reference.
    WebApiAccessTokens oneToken;
    oneToken.insert(WebApiAccessToken(1, -1, QByteArray(20, 'h')));
    // Each case holds a label for SCOPED_TRACE, the property type to read back through the DAO,
    // and a setter. The setter writes the first value for false and the second for true.
    const struct Case
    {
        const char* name;
        ServerPropertyType type;
        Setter set;
    } cases[] = {
        { "global permissions", ServerPropertyType::BasicGlobalPermissions,
            [](auto* e, bool b) {
                e->setBasicGlobalPermissions(
                    b ? GlobalPermissions::allDenied() : GlobalPermissions::allGranted());
            } },
        { "public room permissions", ServerPropertyType::BasicPublicRoomPermissions,
            [](auto* e, bool b) {
                e->setBasicPublicRoomPermissions(
                    b ? RoomPermissions::allDenied() : RoomPermissions::allGranted());
            } },
        { "private room permissions", ServerPropertyType::BasicPrivateRoomPermissions,
            [](auto* e, bool b) {
                e->setBasicPrivateRoomPermissions(
                    b ? RoomPermissions::allDenied() : RoomPermissions::allGranted());
            } },
        { "web api tokens", ServerPropertyType::WebApiAccessTokens,
            [&](auto* e, bool b) { e->setWebApiAccessTokens(b ? oneToken : WebApiAccessTokens()); } },
        { "ssl", ServerPropertyType::ServerSslOptions,
            [](auto* e, bool b) {
                e->setServerSslOptions(
                    b ? ServerSslOptions(true, "ca", "key", "pw") : ServerSslOptions::defaultValue());
            } },
        { "push", ServerPropertyType::PushNotificationOptions,
            [](auto* e, bool b) {
                e->setPushNotificationOptions(
                    b ? PushNotificationOptions(false) : PushNotificationOptions::defaultValue());
            } },
        { "directory", ServerPropertyType::DirectoryServerOptions,
            [](auto* e, bool b) {
                e->setDirectoryServerOptions(b
                        ? DirectoryServerOptions(true, HostPort("ldap.example", 389), false, "cn=admin", "pw",
                            "dc=example", "uid", false, 60000, DirectoryFieldMapping())
                        : DirectoryServerOptions::defaultValue());
            } },
        { "smtp", ServerPropertyType::SmtpServerOptions,
            [](auto* e, bool b) {
                e->setSmtpServerOptions(b
                        ? SmtpServerOptions("smtp.example", 465, "u", "p", "s@example", "S", true, false)
                        : SmtpServerOptions::defaultValue());
            } },
        { "self-registration", ServerPropertyType::UserSelfRegistrationOptions,
            [](auto* e, bool b) {
                e->setUserSelfRegistrationOptions(b ? UserSelfRegistrationOptions(true, true)
                                                    : UserSelfRegistrationOptions::defaultValue());
            } },
        { "server id", ServerPropertyType::HalvetServerId,
            [](auto* e, bool b) { e->setHalvetServerId(b ? QByteArray(16, 'b') : QByteArray(16, 'a')); } },
        { "self-signed certificate", ServerPropertyType::SelfSignedSslCertificateOptions,
            [](auto* e, bool b) {
                // Both certificate values share the key and differ only in the certificate text,
                // "cert-a" against "cert-b".
                e->setSelfSignedSslCertificateOptions(
                    SelfSignedSslCertificateOptions(b ? "cert-b" : "cert-a", "key"));
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh empty database, so its first write meets no stored row of that
        // type.
        openEmpty();
        ServerPropertyDao* dao = storage()->serverPropertyDao();

        // The first write always goes out, even of the default value, with
        // the null property as the old one.
        c.set(properties(), false);
        // The stored record is read from the DAO so the expected event text can be built from its
        // toString.
        const ServerProperty first = dao->selectServerPropertyByType(c.type);
        ASSERT_FALSE(first.isNull());
        EXPECT_EQ(recorder().texts(),
            QStringList { "ServerPropertyChangedEngineEvent[m_serverProperty=" + first.toString()
                + ", m_oldServerProperty=ServerProperty[Null]]" });

        recorder().clear();
        // Writing the value already stored records no event.
        c.set(properties(), false);
        EXPECT_TRUE(recorder().texts().isEmpty());

        // The second value is a real change. Its event carries the new record and the first one as
        // the old one.
        c.set(properties(), true);
        const ServerProperty second = dao->selectServerPropertyByType(c.type);
        EXPECT_NE(second, first);
        EXPECT_EQ(recorder().texts(),
            QStringList { "ServerPropertyChangedEngineEvent[m_serverProperty=" + second.toString()
                + ", m_oldServerProperty=" + first.toString() + "]" });

        recorder().clear();
        c.set(properties(), true);
        EXPECT_TRUE(recorder().texts().isEmpty());
        // Switching back is again a change, giving one event. The row read afterwards equals the
        // first record, so the stored form depends only on the value written.
        c.set(properties(), false);
        EXPECT_EQ(recorder().texts().size(), 1);
        EXPECT_EQ(dao->selectServerPropertyByType(c.type), first);
    }
}

TEST_F(ServerPropertyEngineTest, SetValuesReadBack)
{
    // Three kinds are written and the engine is reopened before reading, so the getters must find
    // the values as stored rather than as last set.
    const ServerSslOptions ssl(true, "ca", "key", "pw");
    properties()->setServerSslOptions(ssl);
    properties()->setPushNotificationOptions(PushNotificationOptions(false));
    const SelfSignedSslCertificateOptions certificate("cert", "key");
    properties()->setSelfSignedSslCertificateOptions(certificate);
    reopen();
    EXPECT_EQ(properties()->serverSslOptions(), ssl);
    EXPECT_EQ(properties()->pushNotificationOptions(), PushNotificationOptions(false));
    EXPECT_EQ(properties()->selfSignedSslCertificateOptions(), certificate);
}

TEST_F(ServerPropertyEngineTest, StoredBasicPermissionsAreLaidOverAllGranted)
{
    // Keys 2 and 4: creating public rooms and changing the password.
    GlobalPermissions stored = GlobalPermissions::allGranted();
    // Key 2 set Denied survives the round trip. Key 4 set Inherited reads back as Granted because
    // the stored set is laid over allGranted. So the expected result is allGranted with only key 2
    // Denied.
    stored.setStateOfKey(2, PermissionState::Denied);
    stored.setStateOfKey(4, PermissionState::Inherited);
    properties()->setBasicGlobalPermissions(stored);

    GlobalPermissions expected = GlobalPermissions::allGranted();
    expected.setStateOfKey(2, PermissionState::Denied);
    EXPECT_EQ(properties()->basicGlobalPermissions(), expected);

    // A default RoomPermissions, all Inherited, therefore reads back exactly as allGranted.
    RoomPermissions room; // every member Inherited
    properties()->setBasicPrivateRoomPermissions(room);
    EXPECT_EQ(properties()->basicPrivateRoomPermissions(), RoomPermissions::allGranted());
}

TEST_F(ServerPropertyEngineTest, ServerIdIsMadeOnceAndKept)
{
    // The first read makes a 16-byte id, stores it and records one
    // ServerPropertyChangedEngineEvent. The getter writes as well as reads.
    const QByteArray id = properties()->halvetServerId();
    EXPECT_EQ(id.size(), 16);
    EXPECT_EQ(recorder().typeNames(), QStringList { "ServerPropertyChangedEngineEvent" });
    EXPECT_EQ(storage()->serverPropertyDao()->selectServerPropertyByType(ServerPropertyType::HalvetServerId),
        ServerProperty::fromHalvetServerId(id));

    // Later reads, in this engine and after reopening, return the stored id; the recorder holds
    // nothing new.
    EXPECT_EQ(properties()->halvetServerId(), id);
    reopen();
    EXPECT_EQ(properties()->halvetServerId(), id);
    EXPECT_TRUE(recorder().texts().isEmpty());

    // Another database gets its own id; equal ids would mean a predictable
    // source.
    openEmpty();
    // openEmpty gives a new database, whose first read makes a new id.
    const QByteArray otherId = properties()->halvetServerId();
    EXPECT_EQ(otherId.size(), 16);
    EXPECT_NE(otherId, id);
}

// Peers tell servers apart by their id, so it must not be predictable: two
// fresh processes, which a generator with a fixed seed would lead to the same
// bytes, make different ids.
TEST(ServerIdProcessTest, TwoProcessesMakeDifferentIds)
{
    // One line of exactly 32 lowercase hexadecimal digits, the form toHex gives for 16 bytes.
    // MultilineOption lets ^ and $ match around any line of the output.
    const QRegularExpression idLine(QStringLiteral("^[0-9a-f]{32}$"), QRegularExpression::MultilineOption);
    QStringList ids;
    for (int run = 0; run < 2; ++run) {
        // Each run starts the scenario in its own child process with the current environment, so
        // the two ids come from separate process starts.
        const ChildRun child = runChildScenario(
            QStringLiteral("printServerIdOfANewDatabase"), QProcessEnvironment::systemEnvironment());
        ASSERT_TRUE(child.finished);
        // On a failed exit the child's standard error is shown with the failure.
        ASSERT_EQ(child.exitCode, 0) << child.standardError.toStdString();
        const QRegularExpressionMatch match = idLine.match(QString::fromLatin1(child.standardOutput));
        ASSERT_TRUE(match.hasMatch()) << child.standardOutput.toStdString();
        ids.append(match.captured());
    }
    EXPECT_NE(ids[0], ids[1]);
}

TEST_F(ServerPropertyEngineTest, AnEmptyServerIdIsReplacedOnTheNextRead)
{
    const QByteArray id = properties()->halvetServerId();
    recorder().clear();
    // Storing an empty id differs from the stored one, so it records one event.
    properties()->setHalvetServerId(QByteArray());
    EXPECT_EQ(recorder().texts().size(), 1);

    // The next read finds the empty id and makes a fresh 16-byte one. It differs from the first
    // and is stored with a second event, so the recorder then holds 2 texts.
    const QByteArray newId = properties()->halvetServerId();
    EXPECT_EQ(newId.size(), 16);
    EXPECT_NE(newId, id);
    EXPECT_EQ(recorder().texts().size(), 2);
}

TEST_F(ServerPropertyEngineTest, WatcherSignalsChangesOfItsKindOnly)
{
    // Each watcher is given one property type and the engine; both live only for this test.
    ServerPropertyWatcher sslWatcher(ServerPropertyType::ServerSslOptions, engine());
    ServerPropertyWatcher idWatcher(ServerPropertyType::HalvetServerId, engine());
    int sslChanges = 0;
    int idChanges = 0;
    ServerSslOptions readInside;
    // The slot reads the getter from inside the signal to check when the value is stored relative
    // to the signal.
    QObject::connect(&sslWatcher, &ServerPropertyWatcher::serverPropertyChanged, [&] {
        ++sslChanges;
        readInside = properties()->serverSslOptions();
    });
    QObject::connect(&idWatcher, &ServerPropertyWatcher::serverPropertyChanged, [&] { ++idChanges; });

    const ServerSslOptions ssl(true, "ca", "key", "pw");
    properties()->setServerSslOptions(ssl);
    EXPECT_EQ(sslChanges, 1);
    EXPECT_EQ(readInside, ssl); // the new value is stored before the signal
    // Writing the same ssl value again, then a push change, leaves both counts untouched. Same
    // values and other types do not signal.
    properties()->setServerSslOptions(ssl);
    EXPECT_EQ(sslChanges, 1);
    properties()->setPushNotificationOptions(PushNotificationOptions(false));
    EXPECT_EQ(sslChanges, 1);
    EXPECT_EQ(idChanges, 0);

    // The first read of the id stores it: one change.
    properties()->halvetServerId();
    // Only the first of these two reads stores a new id, so idChanges ends at 1.
    properties()->halvetServerId();
    EXPECT_EQ(idChanges, 1);
    EXPECT_EQ(sslChanges, 1);
}
