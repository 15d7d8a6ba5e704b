/*
 * Tests session records. These are the PresenceStatus numbering, UserSessionSettings read from an
 * ArgList of bools, and UserSessionSnapshotProperties stored as an ArgMap with keys 1 to 5. It
 * also checks the text forms of UserSessionSnapshot and UserSessionInfo. The readers are fed
 * hand-built ArgList and ArgMap blobs, and a LogCapture per case pins the exact critical lines
 * each read emits. The snapshot's text form is also checked to show its session id and tokens only
 * by size.
 */
#include "serialization/ArgList.h"
#include "serialization/ArgMap.h"
#include "session/PresenceStatus.h"
#include "session/UserSessionInfo.h"
#include "session/UserSessionSettings.h"
#include "session/UserSessionSnapshot.h"

#include "EntityTestSupport.h"
#include "EnumerationChecks.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(PresenceStatusTest, FourIsNoStatus)
{
    // The statuses are 0 to 7 without 4. Values 4, 8 and -1 are expected to fall back to 0,
    // Undefined, with an "Unexpected intValue:" line.
    expectEnumeration<PresenceStatus>(
        { { 0, "Undefined" }, { 1, "Offline" }, { 2, "Available" }, { 3, "Away" }, { 5, "BusyWorking" },
            { 6, "Sleeping" }, { 7, "BusyMeeting" } },
        0, "Unexpected intValue:", { 4, 8, -1 }, true, "Unhandled case:");
}

// Builds an ArgList holding the flags in order. The settings reader takes the first three as
// voice, screen-sharing and video echo, the order the toString field names show.
ArgList argsOf(std::initializer_list<bool> flags)
{
    ArgList args;
    for (bool flag : flags) {
        args.append(flag);
    }
    return args;
}

// Two to four leading bools are accepted: a missing third flag reads as false and a fourth is
// ignored. Each read must be non-null and silent, and must survive one more write and read
// unchanged.
TEST(UserSessionSettingsTest, ReadsEveryAcceptedForm)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        UserSessionSettings expected;
    };
    const Case cases[] = {
        { "three flags", argsOf({ true, false, true }).toByteArray(),
            UserSessionSettings(true, false, true) },
        { "all off", argsOf({ false, false, false }).toByteArray(),
            UserSessionSettings(false, false, false) },
        // Clients that know no video echo send two flags: valid, video off.
        { "two flags", argsOf({ true, true }).toByteArray(), UserSessionSettings(true, true, false) },
        { "extra items ignored", argsOf({ false, true, true, false }).toByteArray(),
            UserSessionSettings(false, true, true) },
    };
    for (const Case& c : cases) {
        LogCapture log;
        const UserSessionSettings read = UserSessionSettings::fromByteArray(c.bytes);
        EXPECT_EQ(read, c.expected) << c.what;
        EXPECT_FALSE(read.isNull()) << c.what;
        EXPECT_TRUE(log.texts().isEmpty()) << c.what;
        // Re-reading the written record gives the same settings, so an item dropped on the first
        // read never comes back.
        EXPECT_EQ(UserSessionSettings::fromByteArray(read.toByteArray()), read) << c.what;
    }
    // The null flag is not written: null settings come back as all off.
    EXPECT_EQ(UserSessionSettings::fromByteArray(UserSessionSettings().toByteArray()),
        UserSessionSettings(false, false, false));
}

// Anything other than two or more leading bools gives null settings and exactly one critical line.
// An unparsable blob reports the ArgList failure, and the other cases print the list they got.
TEST(UserSessionSettingsTest, MalformedBytesGiveNullAndOneLine)
{
    // Each list breaks one rule: a single flag, a qint32 in second place, or a QString in third.
    ArgList oneFlag = argsOf({ true });
    ArgList secondNotBool = argsOf({ true });
    secondNotBool.append(qint32(1));
    ArgList thirdNotBool = argsOf({ true, true });
    thirdNotBool.append(QString("x"));
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QString line;
    };
    // Only the first blob fails to parse at all. The empty QByteArray parses to an empty ArgList,
    // which its expected line shows by printing ArgList().toString().
    const Case cases[] = {
        { "truncated item", QByteArray("\x08\x01\x02", 3), "Cannot create ArgList from QByteArray" },
        { "empty", QByteArray(), "Wrong args: " + ArgList().toString() },
        { "one flag", oneFlag.toByteArray(), "Wrong args: " + oneFlag.toString() },
        { "second not bool", secondNotBool.toByteArray(), "Wrong args: " + secondNotBool.toString() },
        { "third not bool", thirdNotBool.toByteArray(), "Wrong args: " + thirdNotBool.toString() },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_TRUE(UserSessionSettings::fromByteArray(c.bytes).isNull()) << c.what;
        // The list's text form is built at run time, so the log quotes it.
        const QString expected
            = c.line.startsWith("Wrong args: ") ? "Wrong args: \"" + c.line.mid(12) + "\"" : c.line;
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { expected }) << c.what;
    }
}

TEST(UserSessionSettingsTest, TextFormAndInequality)
{
    EXPECT_EQ(UserSessionSettings().toString(), "UserSessionSettings[Null]");
    EXPECT_EQ(UserSessionSettings(true, false, true).toString(),
        "UserSessionSettings[m_isVoiceEchoEnabled=true, m_isScreenSharingEchoEnabled=false, "
        "m_isVideoEchoEnabled=true]");
    // The null flag counts: null settings differ from non-null ones all off.
    EXPECT_NE(UserSessionSettings(), UserSessionSettings(false, false, false));
    // Only the video flag differs here, so each flag counts in equality.
    EXPECT_NE(UserSessionSettings(false, false, false), UserSessionSettings(false, false, true));
}

TEST(UserSessionSnapshotPropertiesTest, EveryKeyRoundTrips)
{
    // Every field takes a non-default value, and the key contains a zero byte, so a round trip
    // proves each key is written and read in full.
    const UserSessionSnapshotProperties full(
        ClientType::iOS, "device-token", "voip-token", QByteArray("\x00\x01key", 5), true);
    // Both the full and the default record must round-trip without any log line.
    LogCapture log;
    EXPECT_EQ(UserSessionSnapshotProperties::fromByteArray(full.toByteArray()), full);
    EXPECT_EQ(UserSessionSnapshotProperties::fromByteArray(UserSessionSnapshotProperties().toByteArray()),
        UserSessionSnapshotProperties());
    EXPECT_TRUE(log.texts().isEmpty());

    // The stored keys and types: the client type is a signed byte.
    ArgMap map;
    ASSERT_TRUE(ArgMap::fromByteArray(full.toByteArray(), &map));
    // Keys 1 to 5 hold, in order, client type, device token, VoIP token, encryption key and
    // production-certificate flag. iOS is stored as 5.
    EXPECT_EQ(map.keys(), (QList<qint16> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ(map.value(1, qint8(0)), 5);
    EXPECT_EQ(map.value(2, QString()), "device-token");
    EXPECT_EQ(map.value(3, QString()), "voip-token");
    EXPECT_EQ(map.value(4, QByteArray()), QByteArray("\x00\x01key", 5));
    EXPECT_TRUE(map.value(5, false));
}

TEST(UserSessionSnapshotPropertiesTest, MissingOrDamagedKeysTakeDefaults)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        UserSessionSnapshotProperties expected;
        QStringList lines;
    };
    // Fields fall back one by one, and a key of the wrong type counts as missing.
    const UserSessionSnapshotProperties defaults;
    const Case cases[] = {
        // Bytes that are no ArgMap are silent and leave the client type alone.
        { "empty bytes", QByteArray(), defaults, {} },
        { "not a map", QByteArray("\x08\x01", 2), defaults, {} },
        // A readable map without key 1 reads the default 255, that is -1.
        { "no client type", withKey(2, QString("t")),
            UserSessionSnapshotProperties(ClientType::Unknown, "t", QString(), QByteArray(), false),
            { "Unexpected intValue: -1" } },
        { "client type of another type", withKey(1, qint32(4)), defaults, { "Unexpected intValue: -1" } },
        { "client type out of range", withKey(1, qint8(9)), defaults, { "Unexpected intValue: 9" } },
        { "android only", withKey(1, qint8(4)),
            UserSessionSnapshotProperties(ClientType::Android, QString(), QString(), QByteArray(), false),
            {} },
    };
    // Each case expects exactly its listed critical lines, and the two unparsable blobs expect
    // none.
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(UserSessionSnapshotProperties::fromByteArray(c.bytes), c.expected) << c.what;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.lines) << c.what;
    }
}

TEST(UserSessionSnapshotTest, NullAndFullTextFormsHideSecrets)
{
    const UserSessionSnapshot null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.toString(), "UserSessionSnapshot[Null]");

    // Fields are session id, user id 7, properties and last-access millis.
    const UserSessionSnapshot snapshot("secret-session-id", 7,
        UserSessionSnapshotProperties(ClientType::Android, "abc", "", "key", true), 1700000000000);
    EXPECT_FALSE(snapshot.isNull());
    EXPECT_NE(snapshot, null);
    const QString text = snapshot.toString();
    // The id and tokens appear only as sizes: "secret-session-id" has 17 characters, "abc" 3, the
    // empty VoIP token 0 and "key" 3.
    EXPECT_EQ(text,
        "UserSessionSnapshot[m_userSessionId.size()=17, m_userId=7, "
        "m_properties=UserSessionSnapshotProperties[m_clientType.name()=Android, "
        "m_clientDeviceToken.size()=3, m_voIpDeviceToken.size()=0, "
        "m_pushNotificationEncryptionKey.size()=3, m_isClientSignedByProductionCertificate=true], "
        "m_lastAccessedByClientUtcMillis=1700000000000]");
    EXPECT_FALSE(text.contains("secret"));
}

TEST(UserSessionInfoTest, NullAndFullTextForms)
{
    const UserSessionInfo null;
    EXPECT_TRUE(null.isNull());
    // A null info still reports the Unknown client type.
    EXPECT_EQ(null.clientType(), ClientType::Unknown);
    EXPECT_EQ(null.toString(), "UserSessionInfo[Null]");

    const UserSessionInfo info(
        QByteArray("\xab\x01\xff", 3), 1234, (192u << 24) | (168u << 16) | (1u << 8) | 1u, ClientType::Web);
    EXPECT_EQ(info.toString(),
        "UserSessionInfo[m_userSessionIdHash=ab01ff, m_userSessionCreatedUtcInMillis=1234, "
        "m_clientIpV4Address=192.168.1.1, m_clientType=6]");
    EXPECT_EQ(UserSessionInfo(QByteArray(), 0, 0xffffffffu, ClientType::Unknown).toString(),
        "UserSessionInfo[m_userSessionIdHash=, m_userSessionCreatedUtcInMillis=0, "
        "m_clientIpV4Address=255.255.255.255, m_clientType=0]");
}

} // namespace
