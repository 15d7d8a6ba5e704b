/*
 * Tests UserPropertyKey numbering and its fallbacks, then DirectoryFieldMapping, which pairs user
 * property keys with directory attribute names. The mapping is written as a list of (Int16 key,
 * String name) pairs, and the tests check that form against hand-written hex and against pairs
 * built by mappingPair. Reading is checked case by case against a default-constructed mapping
 * edited with setAttrName, together with the critical lines it logs. The protected keys 14 to 16
 * are refused both when bytes are read and when setAttrName is called directly.
 */
#include "directory/DirectoryFieldMapping.h"

#include "EntityTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Written out by hand from the pair layout (Int16 key, String name).
const char* kEmptyMappingBytes
    = "04 01 00 1A 00 00 00 00 04 02 00 1A 00 00 00 00 04 03 00 1A 00 00 00 00 04 04 00 1A 00 00 00 00 "
      "04 05 00 1A 00 00 00 00 04 06 00 1A 00 00 00 00 04 07 00 1A 00 00 00 00 04 08 00 1A 00 00 00 00 "
      "04 09 00 1A 00 00 00 00 04 0A 00 1A 00 00 00 00 04 0B 00 1A 00 00 00 00 04 0C 00 1A 00 00 00 00 "
      "04 0D 00 1A 00 00 00 00 04 11 00 1A 00 00 00 00";
// Must equal the byte form of defaultValue(), and reading it back must give the same mapping.
const char* kDefaultMappingBytes
    = "04 01 00 1A 00 00 00 00 04 02 00 1A 09 00 00 00 67 69 76 65 6E 4E 61 6D 65 04 03 00 1A 08 00 00 00 69 "
      "6E "
      "69 74 69 61 6C 73 04 04 00 1A 02 00 00 00 73 6E 04 05 00 1A 0B 00 00 00 64 69 73 70 6C 61 79 4E 61 6D "
      "65 "
      "04 06 00 1A 00 00 00 00 04 07 00 1A 05 00 00 00 74 69 74 6C 65 04 08 00 1A 0A 00 00 00 64 65 70 61 72 "
      "74 "
      "6D 65 6E 74 04 09 00 1A 00 00 00 00 04 0A 00 1A 0F 00 00 00 74 65 6C 65 70 68 6F 6E 65 4E 75 6D 62 65 "
      "72 "
      "04 0B 00 1A 04 00 00 00 6D 61 69 6C 04 0C 00 1A 00 00 00 00 04 0D 00 1A 0D 00 00 00 73 74 72 65 65 74 "
      "41 "
      "64 64 72 65 73 73 04 11 00 1A 0E 00 00 00 74 68 75 6D 62 6E 61 69 6C 50 68 6F 74 6F";

// Builds one pair in the layout the mapping reads: a tag byte, the key as two little-endian bytes,
// a second tag byte, a four-byte length and then the name bytes. Only the low byte of the length
// is filled in and the other three are zero, so the result holds only for names shorter than 256
// bytes. For example, key 2 with a two-byte name gives 04 02 00 1A 02 00 00 00 followed by the
// name.
QByteArray mappingPair(int key, const QByteArray& name)
{
    QByteArray bytes;
    // The key is split into its low and high bytes, so key 40 is written as 28 00.
    bytes.append(char(0x04)).append(char(key & 0xff)).append(char((key >> 8) & 0xff));
    const qint32 size = qint32(name.size());
    bytes.append(char(0x1A)).append(char(size)).append(3, char(0)).append(name);
    return bytes;
}

// There are 18 keys, numbered 0 to 17 by their position in allValues(). A number out of range maps
// to Undefined, and a cast value that is out of range gives its decimal text as its name; each
// case logs one critical line.
TEST(UserPropertyKeyTest, NumbersNamesAndLogLines)
{
    ASSERT_EQ(UserPropertyKey::allValues().size(), 18);
    for (qsizetype i = 0; i < UserPropertyKey::allValues().size(); ++i)
        EXPECT_EQ(UserPropertyKey::allValues()[i].toInt(), i);
    EXPECT_EQ(
        UserPropertyKey(UserPropertyKey::PersonalGlobalPermissions).name(), "PersonalGlobalPermissions");
    EXPECT_EQ(UserPropertyKey::fromInt(17).name(), "UserAvatar");

    LogCapture log;
    // 18 is one past the last key, so it falls back to Undefined.
    EXPECT_EQ(UserPropertyKey::fromInt(18), UserPropertyKey(UserPropertyKey::Undefined));
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "Unexpected intValue: 18" });
    // The log is cleared so that the next check sees only the line written by name().
    log.clear();
    EXPECT_EQ(UserPropertyKey(static_cast<UserPropertyKey::Value>(-1)).name(), "-1");
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "Unexpected m_value: \"-1\"" });
}

// A default-constructed mapping holds 14 keys, all with empty names. That is the 18 keys minus
// Undefined and the three protected keys. Its byte form lists every one of the 14 keys as a pair
// with an empty name.
TEST(DirectoryFieldMappingTest, DefaultsAndTheirByteForms)
{
    const DirectoryFieldMapping empty;
    EXPECT_EQ(empty.userPropertyKeyToAttrNameMap().size(), 14);
    EXPECT_EQ(empty.toByteArray(), QByteArray::fromHex(kEmptyMappingBytes));
    EXPECT_EQ(empty.toString(),
        "DirectoryFieldMapping[Title=, FirstName=, MiddleName=, LastName=, Nickname=, DateOfBirth=, "
        "JobTitle=, JobDepartment=, JobDescription=, PhoneNumbers=, EmailAddresses=, SocialProfileUrls=, "
        "PostalAddresses=, UserAvatar=]");
    // Keys whose name is empty do not count as mapped.
    EXPECT_TRUE(empty.mappedAttrNames().isEmpty());

    const DirectoryFieldMapping defaults = DirectoryFieldMapping::defaultValue();
    EXPECT_EQ(defaults.toByteArray(), QByteArray::fromHex(kDefaultMappingBytes));
    EXPECT_EQ(DirectoryFieldMapping::fromByteArray(defaults.toByteArray()), defaults);
    EXPECT_EQ(defaults.attrName(UserPropertyKey::LastName), "sn");
    // Undefined has no entry in the default mapping, so it gives a null string.
    EXPECT_EQ(defaults.attrName(UserPropertyKey::Undefined), QString());
    // The mapped names follow key order, and keys with empty names are skipped.
    EXPECT_EQ(defaults.mappedAttrNames(),
        (QStringList { "givenName", "initials", "sn", "displayName", "title", "department", "telephoneNumber",
            "mail", "streetAddress", "thumbnailPhoto" }));
}

// Each case reads bytes and compares the result with a default-constructed mapping after the
// listed edits. If any read fails, the whole input is dropped: in the case "last pair lacks its
// name", the valid first pair does not survive either. Pairs with the same key overwrite one
// another in order, and an unknown key number is stored under Undefined.
TEST(DirectoryFieldMappingTest, Reading)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QList<std::pair<UserPropertyKey, QString>> changed; // over the default-constructed mapping
        QStringList criticalLines;
    };
    const QList<Case> cases = {
        { "empty", QByteArray(), {}, {} },
        { "one pair", mappingPair(2, "gn"), { { UserPropertyKey::FirstName, "gn" } }, {} },
        { "later pair wins", mappingPair(4, "a") + mappingPair(4, "b"),
            { { UserPropertyKey::LastName, "b" } }, {} },
        { "unknown number lands on Undefined", mappingPair(40, "x"), { { UserPropertyKey::Undefined, "x" } },
            { "Unexpected intValue: 40" } },
        { "last pair lacks its name", mappingPair(2, "gn") + QByteArray::fromHex("04 03 00"), {},
            { "\"Cannot read QString by index 3\"" } },
        { "key of another type", QByteArray::fromHex("06 02 00 00 00 1A 00 00 00 00"), {},
            { "\"Cannot read qint16 by index 0\"" } },
        { "no ArgList", QByteArray::fromHex("04 02"), {}, { "\"Cannot create ArgList from QByteArray\"" } },
    };
    // Each case gets a fresh capture, so lines logged by one case never show up in the next.
    for (const Case& c : cases) {
        LogCapture log;
        DirectoryFieldMapping expected;
        // Only the listed keys are changed, so every other key keeps its empty default name.
        for (const auto& [key, name] : c.changed)
            expected.setAttrName(key, name);
        EXPECT_EQ(DirectoryFieldMapping::fromByteArray(c.bytes), expected) << c.what;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.criticalLines) << c.what;
    }

    // Undefined is written back like any other key, first.
    LogCapture log;
    EXPECT_TRUE(DirectoryFieldMapping::fromByteArray(mappingPair(40, "x"))
                    .toByteArray()
                    .startsWith(mappingPair(0, "x")));
}

// Whoever can write the directory must not gain permissions or flip account
// flags on this server through the mapping.
TEST(DirectoryFieldMappingTest, ProtectedKeysAreNeverMapped)
{
    // Keys 14, 15 and 16 are protected and key 2 is not. A refused pair logs one line, naming the
    // attribute and the protected key in input order, and reading goes on, so the pair for key 2
    // is still taken. A parse failure, by contrast, drops everything.
    const QByteArray bytes
        = mappingPair(14, "memberOf") + mappingPair(2, "gn") + mappingPair(15, "x") + mappingPair(16, "y");
    LogCapture log;
    const DirectoryFieldMapping mapping = DirectoryFieldMapping::fromByteArray(bytes);
    DirectoryFieldMapping expected;
    expected.setAttrName(UserPropertyKey::FirstName, "gn");
    EXPECT_EQ(mapping, expected);
    EXPECT_EQ(log.texts(QtCriticalMsg),
        (QStringList {
            "Refused directory attribute \"memberOf\" for protected user property "
            "\"PersonalGlobalPermissions\"",
            "Refused directory attribute \"x\" for protected user property "
            "\"IsUserForcedToChangeItsPassword\"",
            "Refused directory attribute \"y\" for protected user property \"IsUserFromDirectoryServer\"",
        }));

    log.clear();
    DirectoryFieldMapping edited;
    // For a protected key, setAttrName returns false, leaves the mapping equal to a
    // default-constructed one and logs exactly one critical line.
    EXPECT_FALSE(edited.setAttrName(UserPropertyKey::PersonalGlobalPermissions, "memberOf"));
    EXPECT_EQ(edited, DirectoryFieldMapping());
    EXPECT_EQ(log.texts(QtCriticalMsg).size(), 1);
    // A mappable key is accepted, and the call reports this with true.
    EXPECT_TRUE(edited.setAttrName(UserPropertyKey::UserAvatar, "jpegPhoto"));
    EXPECT_EQ(edited.attrName(UserPropertyKey::UserAvatar), "jpegPhoto");

    for (const UserPropertyKey& key : UserPropertyKey::allValues()) {
        // The protected range is 14 to 16 inclusive. Every other key, Undefined (0) included,
        // counts as mappable.
        const bool isProtected = key.toInt() >= 14 && key.toInt() <= 16;
        EXPECT_EQ(DirectoryFieldMapping::isMappableKey(key), !isProtected) << key.toInt();
    }
}

} // namespace
