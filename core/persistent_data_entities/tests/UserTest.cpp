#include "user/User.h"
#include "serialization/ArgMap.h"
#include "user/UserPicture.h"

#include "EntityTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

using P = PermissionState;

UserProperties fullUserProperties()
{
    UserProperties p;
    p.setTitle("Dr.");
    p.setFirstName("Ada");
    p.setMiddleName("K.");
    p.setLastName("Lovelace");
    p.setNickname("ada");
    p.setDateOfBirth(QDate(2000, 1, 1));
    p.setJobTitle("Engineer");
    p.setJobDepartment("R&D");
    p.setJobDescription("Builds engines");
    p.setPhoneNumbers({ "+1 555 0100", "+1 555 0101" });
    p.setEmailAddresses({ "ada@example.com" });
    p.setSocialProfileUrls({ "https://example.com/ada" });
    p.setPostalAddresses({ "1 Main St" });
    p.setPersonalGlobalPermissions(GlobalPermissions(
        P::Denied, P::Granted, P::Inherited, P::Denied, P::Granted, P::Inherited, P::Denied));
    p.setIsUserForcedToChangeItsPassword(true);
    p.setIsUserFromDirectoryServer(true);
    return p;
}

TEST(UserPropertiesTest, EveryKeyIsWrittenAndReadBack)
{
    LogCapture log;
    const UserProperties full = fullUserProperties();
    EXPECT_EQ(UserProperties::fromByteArray(full.toByteArray()), full);
    // The default too: its null date leaves as -1 and comes back null.
    const UserProperties back = UserProperties::fromByteArray(UserProperties().toByteArray());
    EXPECT_EQ(back, UserProperties());
    EXPECT_TRUE(back.dateOfBirth().isNull());
    EXPECT_TRUE(log.texts().isEmpty());

    ArgMap map;
    ASSERT_TRUE(ArgMap::fromByteArray(UserProperties().toByteArray(), &map));
    QList<qint16> allKeys;
    for (qint16 key = 1; key <= 16; ++key) {
        allKeys.append(key);
    }
    EXPECT_EQ(map.keys(), allKeys);
    EXPECT_EQ(map.value(6, qint32(0)), -1);

    ASSERT_TRUE(ArgMap::fromByteArray(full.toByteArray(), &map));
    EXPECT_EQ(map.value(6, qint32(0)), 2451545);
    EXPECT_EQ(map.value(14, QByteArray()), full.personalGlobalPermissions().toByteArray());
    EXPECT_EQ(map.value(11, QStringList()), QStringList { "ada@example.com" });
}

TEST(UserPropertiesTest, AbsentAndMistypedKeysTakeTheirDefaults)
{
    LogCapture log;
    // An empty map: the date of birth is Julian day 0, a real date.
    const UserProperties empty = UserProperties::fromByteArray(QByteArray());
    EXPECT_FALSE(empty.dateOfBirth().isNull());
    EXPECT_EQ(empty.dateOfBirth(), QDate::fromJulianDay(0));
    EXPECT_EQ(empty.personalGlobalPermissions(), GlobalPermissions());
    EXPECT_TRUE(empty.title().isEmpty());
    EXPECT_TRUE(empty.phoneNumbers().isEmpty());
    EXPECT_FALSE(empty.isUserForcedToChangeItsPassword());
    EXPECT_TRUE(log.texts().isEmpty());

    struct Case
    {
        const char* what;
        QByteArray blob;
        std::function<bool(const UserProperties&)> check;
    };
    const Case cases[] = {
        { "title as qint32", withKey(1, qint32(7)), [](auto& p) { return p.title().isEmpty(); } },
        { "date as qint64", withKey(6, qint64(2451545)),
            [](auto& p) { return p.dateOfBirth() == QDate::fromJulianDay(0); } },
        { "date -1", withKey(6, qint32(-1)), [](auto& p) { return p.dateOfBirth().isNull(); } },
        { "phones as a string", withKey(10, QString("x")),
            [](auto& p) { return p.phoneNumbers().isEmpty(); } },
        { "flag as qint8", withKey(15, qint8(1)),
            [](auto& p) { return !p.isUserForcedToChangeItsPassword(); } },
        { "directory flag", withKey(16, true), [](auto& p) { return p.isUserFromDirectoryServer(); } },
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.check(UserProperties::fromByteArray(c.blob))) << c.what;
    }
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(UserPropertiesTest, UnreadablePersonalPermissionsAreDenied)
{
    struct Case
    {
        const char* what;
        QByteArray blob;
        GlobalPermissions expected;
        QStringList criticalLines;
    };
    const Case cases[] = {
        { "absent key", withKey(1, QString("Dr.")), GlobalPermissions(), {} },
        { "empty nested blob", withKey(14, QByteArray()), GlobalPermissions(), {} },
        { "legacy nested form", withKey(14, QByteArray::fromHex("01010100")),
            GlobalPermissions(
                P::Granted, P::Denied, P::Granted, P::Granted, P::Granted, P::Granted, P::Granted),
            {} },
        { "damaged nested blob", withKey(14, QByteArray("junk")), GlobalPermissions::allDenied(),
            { "ArgMap::fromByteArray failed" } },
        { "key of another type", withKey(14, QString("junk")), GlobalPermissions::allDenied(),
            { "ArgMap::fromByteArray failed" } },
        { "whole blob damaged", QByteArray("junk"), GlobalPermissions::allDenied(),
            { "ArgMap::fromByteArray failed; permissions taken as all Denied" } },
    };
    for (const Case& c : cases) {
        LogCapture log;
        const UserProperties p = UserProperties::fromByteArray(c.blob);
        EXPECT_EQ(p.personalGlobalPermissions(), c.expected) << c.what;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.criticalLines) << c.what;
    }
    // Apart from the layer, damaged bytes give the defaults, with the null date.
    LogCapture log;
    UserProperties damaged = UserProperties::fromByteArray(QByteArray("junk"));
    EXPECT_TRUE(damaged.dateOfBirth().isNull());
    damaged.setPersonalGlobalPermissions(GlobalPermissions());
    EXPECT_EQ(damaged, UserProperties());
}

TEST(UserPropertiesTest, EmailAddress)
{
    UserProperties p;
    EXPECT_TRUE(p.emailAddress().isEmpty());
    p.setEmailAddresses({ "a@x", "b@x", "c@x" });
    EXPECT_EQ(p.emailAddress(), "a@x");
    p.setEmailAddress("d@x");
    EXPECT_EQ(p.emailAddresses(), QStringList { "d@x" });
    p.setEmailAddress(QString());
    EXPECT_EQ(p.emailAddresses().size(), 1);
}

TEST(UserTest, PasswordHashIsUnsaltedSha1Hex)
{
    // Expected values from sha1sum over the UTF-8 bytes.
    const struct
    {
        QString password;
        const char* hash;
    } cases[] = {
        { "", "da39a3ee5e6b4b0d3255bfef95601890afd80709" },
        { "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { "Secret1", "2d9b7a3cf465b0dbe74d992a8ae1443496c733b7" },
        { "secret1", "00cafd126182e8a9e7c01bb2f0dfd00496be724f" },
        { QString::fromUtf8("Pässwörd€"), "079e03c3cadb6258cc243a0f2d7f1fc7ef0b9b06" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(User::calculatePasswordHash(c.password), QString::fromLatin1(c.hash));
    }
}

TEST(UserTest, DisplayName)
{
    struct Case
    {
        QString nickname, firstName, lastName, expected;
    };
    const Case cases[] = {
        { "  ada  ", "Ada", "Lovelace", "ada" },
        { "   ", "Ada", "Lovelace", "Ada Lovelace" },
        { "", "Ada", "", "Ada" },
        { "", "", "Lovelace", "Lovelace" },
        { "", " ", "", "login" },
    };
    for (const Case& c : cases) {
        UserProperties p;
        p.setNickname(c.nickname);
        p.setFirstName(c.firstName);
        p.setLastName(c.lastName);
        const User user(1, "login", QString(), UserStatus::Active, false, p, 0, 0);
        EXPECT_EQ(user.displayName(), c.expected);
    }
}

TEST(UserTest, TextFormsNeverShowThePasswordHash)
{
    EXPECT_EQ(User().toString(), "User[Null]");
    EXPECT_TRUE(User().isNull());
    EXPECT_EQ(User().status(), UserStatus::Active);

    const QString hash = User::calculatePasswordHash("Secret1");
    const User user(5, "ada", hash, UserStatus::Suspended, true, UserProperties(), 1000, 2000);
    const QString text = user.toString();
    EXPECT_FALSE(text.contains(hash));
    EXPECT_EQ(text,
        "User[m_userId=5, m_userName=ada, m_status.name()=Suspended, m_isAdmin=true, m_properties="
            + UserProperties().toString() + ", m_createdUtcMillis=1000, m_lastModifiedUtcMillis=2000]");
    EXPECT_EQ(user.passwordHash(), hash);
}

TEST(UserPropertiesTest, TextForm)
{
    EXPECT_EQ(UserProperties().toString(),
        "UserProperties[m_title=, m_firstName=, m_middleName=, m_lastName=, m_nickname=, "
        "m_dateOfBirth=, m_jobTitle=, m_jobDepartment=, m_jobDescription=, m_phoneNumbers={}, "
        "m_emailAddresses={}, m_socialProfileUrls={}, m_postalAddresses={}, "
        "m_personalGlobalPermissions="
            + GlobalPermissions().toString()
            + ", m_isUserForcedToChangeItsPassword=false, m_isUserFromDirectoryServer=false]");
    const QString full = fullUserProperties().toString();
    EXPECT_TRUE(full.contains("m_dateOfBirth=Sat Jan 1 2000, ")) << full.toStdString();
    EXPECT_TRUE(full.contains("m_phoneNumbers={+1 555 0100, +1 555 0101}, ")) << full.toStdString();
    EXPECT_TRUE(
        full.contains("m_personalGlobalPermissions=GlobalPermissions[m_canCreatePrivateRoom.name()=Denied"))
        << full.toStdString();
}

TEST(UserPictureTest, TextFormShowsTheSizeNotTheBytes)
{
    const UserPicture picture(5, QByteArray(2048, 'Z'), UserPictureProperties(), 1000, 2000);
    EXPECT_EQ(picture.toString(),
        "UserPicture[m_userId=5, m_imageData.length()=2048, m_properties=UserPictureProperties[], "
        "m_createdUtcMillis=1000, m_lastModifiedUtcMillis=2000]");
    EXPECT_EQ(UserPicture().toString(), "UserPicture[Null]");
    EXPECT_TRUE(UserPicture().imageData().isEmpty());

    // Whatever is stored, even a valid map, reads as the empty record.
    EXPECT_EQ(UserPictureProperties::fromByteArray(withKey(1, true)), UserPictureProperties());
    EXPECT_TRUE(UserPictureProperties().toByteArray().isEmpty());
}

} // namespace
