// The start-up conversion of a version-8 database file: rows rewritten into
// the version-9 form and read back through the storage layer, the progress
// lines, the runs that must change nothing, and the failures that must leave
// the old file as it was and no new one behind.
#include "V8ToV9DatabaseConvertor.h"
#include "DatabaseConversion.h"

#include "AttachmentDao.h"
#include "AttachmentDownloadTaskDao.h"
#include "AttachmentUploadTaskDao.h"
#include "LocalDataItemDao.h"
#include "RoomDao.h"
#include "ServerPropertyDao.h"
#include "TextMessageDao.h"
#include "UserDao.h"
#include "UserPictureDao.h"
#include "UserToRoomRelationDao.h"
#include "impl/StorageImpl.h"

#include "LogCapture.h"
#include "QtPrinters.h"
#include "V8Fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace v8_fixture;

namespace {

// These names come from the convertor's own constants, so the expected folder listings always use
// the names it writes.
const QString kV8Name = QString::fromLatin1(V8ToV9DatabaseConvertor::V8FileName);
const QString kV9Name = QString::fromLatin1(V8ToV9DatabaseConvertor::V9FileName);

// The rows every row case builds on: user 1, room 1 and message 1, all
// readable without a warning.
const QString kBaseRows
    = QStringLiteral("INSERT INTO USER VALUES (1, 'base', 'hash1', 0, 0, X'', 1000);\n"
                     "INSERT INTO ROOM VALUES (1, 1, 'general', 2000);\n"
                     "INSERT INTO TEXT_MESSAGE VALUES (1, 1, 1, 0, 1, X'6869', 3, X'', 3000, 3100);\n");

// The eleven version-9 tables, in the order the conversion handles them. One test compares the
// sqlite_master listing against this order, and another expects one begin and one end progress
// line per table in this order.
const char* const kTablesInOrder[]
    = { "ID_COUNTER", "ROOM", "USER", "USER_TO_ROOM_RELATION", "USER_PICTURE", "TEXT_MESSAGE", "ATTACHMENT",
          "ATTACHMENT_DOWNLOAD_TASK", "ATTACHMENT_UPLOAD_TASK", "LOCAL_DATA_ITEM", "SERVER_PROPERTY" };

// Warnings and critical lines, in order: what the conversion had to say
// about the data.
QStringList problemsOf(const LogCapture& log)
{
    QStringList problems;
    for (const LogCapture::Entry& entry : log.entries()) {
        // Debug progress lines are left out, so a case's expected list holds only what the data
        // itself caused.
        if (entry.type == QtWarningMsg || entry.type == QtCriticalMsg) {
            problems.append(entry.text);
        }
    }
    return problems;
}

// Each callback appends its items to one ArgList in order. This lets a test build odd sequences,
// such as a key with no value or a key of the wrong integer width, next to well-formed pairs.
QByteArray metadata(std::initializer_list<std::function<void(ArgList&)>> items)
{
    ArgList list;
    for (const auto& item : items) {
        item(list);
    }
    return list.toByteArray();
}

// A single appended item; a test uses it to leave a trailing key without its value.
template <typename T> std::function<void(ArgList&)> item(T value)
{
    // The value is captured by copy, so the callback can run after the argument is gone.
    return [value](ArgList& list) { list.append(value); };
}

// A key item and its value item.
template <typename K, typename V> std::function<void(ArgList&)> pair(K key, V value)
{
    return [key, value](ArgList& list) {
        list.append(key);
        list.append(value);
    };
}

// One read-timestamp record of 16 bytes: the user id, then the time, each a little-endian 64-bit
// number. For readTimestamps(1, 500), the bytes are 01 and seven zeros, then F4 01 and six zeros.
QByteArray readTimestamps(qint64 userId, qint64 utcMillis)
{
    return int64Bytes(userId) + int64Bytes(utcMillis);
}

} // namespace

// The fixture gives each test a temporary folder that is removed afterwards. Tests with several
// cases switch to a fresh subfolder per case, so no case sees another case's files.
class ConversionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the temporary folder could not be made, every path built below would point to the
        // wrong place, so the test stops here.
        ASSERT_TRUE(m_dir.isValid());
        useStorageDir(QStringLiteral("storage"));
    }

    // Makes and uses a new storage folder, for a test of several cases.
    void useStorageDir(const QString& name)
    {
        // The path is relative to the temporary folder. mkpath also returns true when the folder
        // already exists.
        m_storageDir = m_dir.filePath(name);
        ASSERT_TRUE(QDir().mkpath(m_storageDir));
    }

    QString v8Path() const { return QDir(m_storageDir).filePath(kV8Name); }
    QString v9Path() const { return QDir(m_storageDir).filePath(kV9Name); }

    // The version-8 file: the old schema, then the rows, in one transaction.
    void makeV8(const QString& rows)
    {
        // kSchema is the old table layout, and the rows follow it inside the same transaction, so
        // a case only writes INSERT statements. Any failing statement fails the test through
        // runSqlite3.
        runSqlite3(v8Path(),
            QStringLiteral("BEGIN;") + QString::fromLatin1(kSchema) + rows + QStringLiteral("COMMIT;"));
    }

    // Tests call convertPreviousVersionDatabaseIfPresent rather than the class, so that entry
    // point is covered too. Only the no-op test calls tryToConvertIfNotExists directly.
    bool convert() { return convertPreviousVersionDatabaseIfPresent(m_storageDir); }

    std::unique_ptr<storage_impl::StorageImpl> openV9()
    {
        // Opening the converted file through the storage layer is the check that it reads as a
        // version-9 database. The caller owns the returned object, and the file closes when that
        // object is released.
        return std::make_unique<storage_impl::StorageImpl>(v9Path());
    }

    // One-column query on the converted file through the sqlite3 tool.
    QStringList v9Rows(const QString& sql)
    {
        // Empty parts are dropped, so a query with no rows gives an empty list.
        return runSqlite3(v9Path(), sql).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir m_dir;
    QString m_storageDir;
};

// Each case adds rows to the base rows, converts, and reads the result back
// through the storage layer.
TEST_F(ConversionTest, RowsTakeTheirVersion9Form)
{
    using Storage = storage_impl::StorageImpl;
    // name labels failures, and rows is appended to kBaseRows. check reads the converted result.
    // problems is the exact ordered list of warning and critical lines the conversion must log.
    struct RowCase
    {
        const char* name;
        QString rows;
        std::function<void(Storage&)> check;
        QStringList problems;
    };

    // Keys 1 to 13 each appear once. Key 6 is a 64-bit day number that the check expects as 1
    // January 2000, and keys 10 to 13 are string lists. Key 11 carries two addresses, of which
    // only the first must survive.
    const QByteArray fullProfile = profileFields({
        profileField(qint16(1), QStringLiteral("Dr")),
        profileField(qint16(2), QStringLiteral("Anna")),
        profileField(qint16(3), QStringLiteral("Maria")),
        profileField(qint16(4), QStringLiteral("Berg")),
        profileField(qint16(5), QStringLiteral("ab")),
        profileField(qint16(6), qint64(2451545)),
        profileField(qint16(7), QStringLiteral("Lead")),
        profileField(qint16(8), QStringLiteral("R&D")),
        profileField(qint16(9), QStringLiteral("Builds things")),
        profileField(qint16(10), QStringList { QStringLiteral("+1 555"), QStringLiteral("+1 556") }),
        profileField(
            qint16(11), QStringList { QStringLiteral("anna@x.org"), QStringLiteral("a.berg@y.org") }),
        profileField(qint16(12), QStringList { QStringLiteral("https://x.org/anna") }),
        profileField(qint16(13), QStringList { QStringLiteral("Main St 1") }),
    });
    // Items 0 to 4 match the indexes in the expected warnings. Item 0 is no ArgList, item 1 uses
    // key 14, and item 2 gives key 2 an integer instead of text. Items 3 and 4 both set key 2.
    const QByteArray damagedProfile = profileFields({
        QByteArray("\xff\x01", 2), // no ArgList inside
        profileField(qint16(14), QStringLiteral("x")),
        profileField(qint16(2), qint32(5)),
        profileField(qint16(2), QStringLiteral("First")),
        profileField(qint16(2), QStringLiteral("Second")),
    });
    // This list is built by hand because profileFields appends only byte arrays. Item 0 is an
    // integer, which is warned as the incorrect type at 0; item 1 is still read.
    ArgList mixedProfile;
    mixedProfile.append(qint32(7)); // an item that is no byte array
    mixedProfile.append(profileField(qint16(4), QStringLiteral("Kept")));

    // Keys 1 to 6 of the message metadata. Key 5 appears twice, and the check expects only 42 as
    // assignee, so the later pair replaces the earlier one. Key 6 nests a property blob: its edit
    // time has four extra bytes, and its key 3 is passed over without a warning, as the empty
    // problem list shows.
    const QByteArray fullMetadata = metadata({
        pair(qint8(1), qint16(512)),
        pair(qint8(2), QByteArray(int64Bytes(1700000000000) + int64Bytes(3600000))),
        pair(qint8(3), qint8(4)),
        pair(qint8(4), qint8(6)),
        pair(qint8(5), qint64(7)),
        pair(qint8(5), qint64(42)),
        pair(qint8(6),
            metadata({
                pair(qint16(1), QByteArray(int64Bytes(1700000000123) + QByteArray("tail"))),
                pair(qint16(2), QByteArray(readTimestamps(1, 500) + readTimestamps(7, 900))),
                pair(qint16(3), QByteArray("ignored")),
            })),
    });

    // Shorthands over the storage DAOs, so each check reads rows the way the storage layer returns
    // them.
    auto message = [](Storage& s, qint64 id) { return s.textMessageDao()->textMessageByTextMessageId(id); };
    auto user = [](Storage& s, qint64 id) { return s.userDao()->selectUserByUserId(id); };

    const std::vector<RowCase> cases = {
        { "bit 0 of the roles is the administrator; the created time is the last change",
            QStringLiteral("INSERT INTO USER VALUES (2, 'r3', 'h', 1, 3, X'', 5000);"
                           "INSERT INTO USER VALUES (3, 'r2', 'h', 0, 2, X'', 5000);"
                           "INSERT INTO USER VALUES (4, 'r1', 'h', 0, 1, X'', 5000);"
                           "INSERT INTO USER VALUES (5, 'big', 'h', 0, 0x7ffffffffffffff0, X'', 5000);"),
            [&](Storage& s) {
                // Roles 3 and 1 have bit 0 set and role 2 does not. The large value ends in binary
                // 0000, so that user is no administrator either, which shows that only bit 0
                // counts.
                EXPECT_TRUE(user(s, 2).isAdmin());
                EXPECT_FALSE(user(s, 3).isAdmin());
                EXPECT_TRUE(user(s, 4).isAdmin());
                EXPECT_FALSE(user(s, 5).isAdmin());
                const User u = user(s, 2);
                EXPECT_EQ(u.userName(), QStringLiteral("r3"));
                EXPECT_EQ(u.passwordHash(), QStringLiteral("h"));
                // The fourth USER column of 1 comes out as Suspended; the other users in these
                // rows have 0 there.
                EXPECT_EQ(u.status(), UserStatus::Suspended);
                EXPECT_EQ(u.createdUtcMillis(), 5000);
                // A version-8 user has one stored time, and both version-9 times are taken from
                // it.
                EXPECT_EQ(u.lastModifiedUtcMillis(), 5000);
            },
            {} },
        { "a full profile keeps its first e-mail address only",
            QStringLiteral("INSERT INTO USER VALUES (2, 'anna', 'h', 0, 0, %1, 5000);")
                .arg(blobLiteral(fullProfile)),
            [&](Storage& s) {
                UserProperties expected;
                expected.setTitle(QStringLiteral("Dr"));
                expected.setFirstName(QStringLiteral("Anna"));
                expected.setMiddleName(QStringLiteral("Maria"));
                expected.setLastName(QStringLiteral("Berg"));
                expected.setNickname(QStringLiteral("ab"));
                expected.setDateOfBirth(QDate(2000, 1, 1));
                expected.setJobTitle(QStringLiteral("Lead"));
                expected.setJobDepartment(QStringLiteral("R&D"));
                expected.setJobDescription(QStringLiteral("Builds things"));
                expected.setPhoneNumbers({ QStringLiteral("+1 555"), QStringLiteral("+1 556") });
                expected.setEmailAddress(QStringLiteral("anna@x.org"));
                expected.setSocialProfileUrls({ QStringLiteral("https://x.org/anna") });
                expected.setPostalAddresses({ QStringLiteral("Main St 1") });
                // Comparing the whole object catches any field that was set unexpectedly. On
                // failure, the streamed text shows the actual properties.
                EXPECT_EQ(user(s, 2).properties(), expected)
                    << user(s, 2).properties().toString().toStdString();
            },
            {} },
        { "a profile without e-mail, and an empty or NULL one, get one empty address",
            QStringLiteral("INSERT INTO USER VALUES (2, 'a', 'h', 0, 0, %1, 5000);"
                           "INSERT INTO USER VALUES (3, 'b', 'h', 0, 0, NULL, 5000);")
                .arg(blobLiteral(profileFields({ profileField(qint16(4), QStringLiteral("Berg")) }))),
            [&](Storage& s) {
                // User 1 from the base rows has an empty blob. It logs no warning and, like the
                // other two users, ends with one empty address rather than an empty list.
                EXPECT_EQ(user(s, 1).properties().emailAddresses(), QStringList { QString() });
                EXPECT_EQ(user(s, 2).properties().emailAddresses(), QStringList { QString() });
                EXPECT_EQ(user(s, 2).properties().lastName(), QStringLiteral("Berg"));
                EXPECT_EQ(user(s, 3).properties().emailAddresses(), QStringList { QString() });
            },
            {} },
        { "an unreadable profile gives the default properties",
            QStringLiteral("INSERT INTO USER VALUES (2, 'g', 'h', 0, 0, X'ff00ff', 5000);"),
            [&](Storage& s) {
                // An unreadable blob still yields a user row. Only its properties fall back to the
                // defaults, with the single warning listed below.
                EXPECT_EQ(user(s, 2).properties(), UserProperties());
                EXPECT_FALSE(user(s, 2).isNull());
            },
            { QStringLiteral("Invalid serialized profile fields data") } },
        { "damaged profile items are skipped one by one; a later item of a key wins",
            QStringLiteral("INSERT INTO USER VALUES (2, 'd', 'h', 0, 0, %1, 5000);"
                           "INSERT INTO USER VALUES (3, 'm', 'h', 0, 0, %2, 5000);")
                .arg(blobLiteral(damagedProfile), blobLiteral(mixedProfile.toByteArray())),
            [&](Storage& s) {
                // Items 3 and 4 both set the first name, and the later one is the value kept.
                EXPECT_EQ(user(s, 2).properties().firstName(), QStringLiteral("Second"));
                // The integer item before this one costs only a warning; the rest of the list is
                // still read.
                EXPECT_EQ(user(s, 3).properties().lastName(), QStringLiteral("Kept"));
            },
            { QStringLiteral("Failed to deserialize profile field at 0"),
                QStringLiteral("Invalid type of profile field at 1"),
                QStringLiteral("Invalid value of profile field at 2"),
                QStringLiteral("Serialized profile field at 0 has incorrect type") } },
        { "a day number of -1 or beyond the date type gives no date",
            QStringLiteral("INSERT INTO USER VALUES (2, 'n', 'h', 0, 0, %1, 5000);"
                           "INSERT INTO USER VALUES (3, 'o', 'h', 0, 0, %2, 5000);"
                           "INSERT INTO USER VALUES (4, 'z', 'h', 0, 0, %3, 5000);")
                .arg(blobLiteral(profileFields({ profileField(qint16(6), qint64(-1)) })),
                    blobLiteral(profileFields({ profileField(qint16(6), qint64(784354017365)) })),
                    blobLiteral(profileFields({ profileField(qint16(6), qint64(0)) }))),
            [&](Storage& s) {
                // -1 and the out-of-range day number give an invalid date. Day 0 converts to a
                // real date through fromJulianDay, so zero is not treated as empty.
                EXPECT_FALSE(user(s, 2).properties().dateOfBirth().isValid());
                EXPECT_FALSE(user(s, 3).properties().dateOfBirth().isValid());
                EXPECT_EQ(user(s, 4).properties().dateOfBirth(), QDate::fromJulianDay(0));
            },
            {} },
        { "relation state bits, one at a time: moderator, archived, pinned, muted; higher bits ignored",
            QStringLiteral("INSERT INTO ROOM VALUES (9, 1, 'flags', 5000);"
                           "INSERT INTO USER VALUES (2, 'u2', 'h', 0, 0, X'', 5000);"
                           "INSERT INTO USER VALUES (3, 'u3', 'h', 0, 0, X'', 5000);"
                           "INSERT INTO USER VALUES (4, 'u4', 'h', 0, 0, X'', 5000);"
                           "INSERT INTO USER VALUES (5, 'u5', 'h', 0, 0, X'', 5000);"
                           "INSERT INTO USER VALUES (6, 'u6', 'h', 0, 0, X'', 5000);"
                           "INSERT INTO USER_TO_ROOM_RELATION VALUES (1, 9, 1);"
                           "INSERT INTO USER_TO_ROOM_RELATION VALUES (2, 9, 2);"
                           "INSERT INTO USER_TO_ROOM_RELATION VALUES (3, 9, 4);"
                           "INSERT INTO USER_TO_ROOM_RELATION VALUES (4, 9, 8);"
                           "INSERT INTO USER_TO_ROOM_RELATION VALUES (5, 9, 240);"
                           "INSERT INTO USER_TO_ROOM_RELATION VALUES (6, 9, 5);"),
            [&](Storage& s) {
                struct Flags
                {
                    bool moderator, archived, pinned, muted;
                };
                // The values 1, 2, 4 and 8 each set one flag. 240 is bits 4 to 7 only and sets
                // none. 5 is bits 0 and 2, which gives moderator and pinned together.
                const std::pair<qint64, Flags> expected[] = {
                    { 1, { true, false, false, false } },
                    { 2, { false, true, false, false } },
                    { 3, { false, false, true, false } },
                    { 4, { false, false, false, true } },
                    { 5, { false, false, false, false } },
                    { 6, { true, false, true, false } },
                };
                for (const auto& [userId, flags] : expected) {
                    SCOPED_TRACE(userId);
                    const UserToRoomRelation r
                        = s.userToRoomRelationDao()->selectUserToRoomRelation(userId, 9);
                    ASSERT_FALSE(r.isNull());
                    EXPECT_EQ(r.properties().isModerator(), flags.moderator);
                    EXPECT_EQ(r.properties().isArchived(), flags.archived);
                    EXPECT_EQ(r.properties().isPinned(), flags.pinned);
                    EXPECT_EQ(r.properties().isNotificationsMuted(), flags.muted);
                    // Permissions are not taken from the state bits, so every relation keeps the
                    // default ones.
                    EXPECT_EQ(r.properties().personalRoomPermissions(),
                        UserToRoomRelationProperties().personalRoomPermissions());
                }
            },
            {} },
        { "content types 2 to 4 keep their markup, any other is plain text",
            QStringLiteral("INSERT INTO TEXT_MESSAGE VALUES (10, 1, 1, 0, 0, X'', 3, X'', 1, 1);"
                           "INSERT INTO TEXT_MESSAGE VALUES (11, 1, 1, 0, 1, X'', 3, X'', 1, 1);"
                           "INSERT INTO TEXT_MESSAGE VALUES (12, 1, 1, 0, 2, X'', 3, X'', 1, 1);"
                           "INSERT INTO TEXT_MESSAGE VALUES (13, 1, 1, 0, 3, X'', 3, X'', 1, 1);"
                           "INSERT INTO TEXT_MESSAGE VALUES (14, 1, 1, 0, 4, X'', 3, X'', 1, 1);"
                           "INSERT INTO TEXT_MESSAGE VALUES (15, 1, 1, 0, 5, X'', 3, X'', 1, 1);"
                           "INSERT INTO TEXT_MESSAGE VALUES (16, 1, 1, 0, 4294967299, X'', 3, X'', 1, 1);"),
            [&](Storage& s) {
                // 4294967299 is 2^32 + 3 and still gives plain text. Cutting it to 32 bits would
                // have read it as 3, which means markdown.
                const std::pair<qint64, TextMarkupType> expected[] = { { 10, TextMarkupType::TextPlain },
                    { 11, TextMarkupType::TextPlain }, { 12, TextMarkupType::TextHtml },
                    { 13, TextMarkupType::TextMarkdown }, { 14, TextMarkupType::TextCode },
                    { 15, TextMarkupType::TextPlain }, { 16, TextMarkupType::TextPlain } };
                for (const auto& [id, markup] : expected) {
                    SCOPED_TRACE(id);
                    EXPECT_EQ(message(s, id).textMarkupType(), markup);
                }
            },
            {} },
        { "text, ids, times and priority of a message",
            QStringLiteral("INSERT INTO USER VALUES (2, 'author', 'h', 0, 0, X'', 5000);"
                           "INSERT INTO ROOM VALUES (3, 1, 'side', 6000);"
                           "INSERT INTO TEXT_MESSAGE VALUES (10, 2, 3, 4, 3, %1, 0, X'', 7000, 7100);"
                           "INSERT INTO TEXT_MESSAGE VALUES (11, 1, 1, 0, 1, NULL, 5, NULL, 7000, 7100);"
                           "INSERT INTO TEXT_MESSAGE VALUES (12, 1, 1, 0, 1, 'as text', 9, X'', 7000, 7100);")
                .arg(blobLiteral(QStringLiteral("Grüße ✓ **bold**").toUtf8())),
            [&](Storage& s) {
                // Message 10 has its text as a UTF-8 blob, parent 4, and priority column 0, which
                // reads as Blocker.
                const TextMessage m = message(s, 10);
                EXPECT_EQ(m.text(), QStringLiteral("Grüße ✓ **bold**"));
                EXPECT_EQ(m.userId(), 2);
                EXPECT_EQ(m.roomId(), 3);
                EXPECT_EQ(m.parentTextMessageId(), 4);
                EXPECT_EQ(m.textMessageType(), TextMessageType::Regular);
                EXPECT_EQ(m.createdUtcMillis(), 7000);
                EXPECT_EQ(m.lastModifiedUtcMillis(), 7100);
                EXPECT_EQ(m.properties().priority(), TextMessagePriority::Blocker);
                // A NULL text gives an empty string, and priority 5 reads as Trivial.
                EXPECT_EQ(message(s, 11).text(), QString());
                EXPECT_EQ(message(s, 11).properties().priority(), TextMessagePriority::Trivial);
                // Text stored as an SQL text value rather than a blob is kept as well. Priority 9
                // is out of range, gives Normal, and causes the one warning listed for this case.
                EXPECT_EQ(message(s, 12).text(), QStringLiteral("as text"));
                EXPECT_EQ(message(s, 12).properties().priority(), TextMessagePriority::Normal);
            },
            { QStringLiteral("Unexpected value: 9") } },
        { "metadata [type 256, assignee 42]",
            QStringLiteral("INSERT INTO TEXT_MESSAGE VALUES (10, 1, 1, 0, 1, X'', 3, %1, 1, 1);")
                .arg(blobLiteral(metadata({ pair(qint8(1), qint16(256)), pair(qint8(5), qint64(42)) }))),
            [&](Storage& s) {
                // Metadata key 1 with value 256 gives the Issue type, and key 5 adds one assignee.
                EXPECT_EQ(message(s, 10).textMessageType(), TextMessageType::Issue);
                EXPECT_EQ(message(s, 10).properties().issueAssignees(), QList<qint64> { 42 });
            },
            {} },
        { "every metadata key, with the edit time and read timestamps inside",
            QStringLiteral("INSERT INTO TEXT_MESSAGE VALUES (10, 1, 1, 0, 1, X'', 2, %1, 11, 12);")
                .arg(blobLiteral(fullMetadata)),
            [&](Storage& s) {
                // Priority column 2 reads as High. Metadata 3 with value 4 gives ToVerify, and 4
                // with value 6 gives FeatureRequest. Key 2's two numbers become the start and the
                // duration, and the edit time uses only the first eight of its twelve bytes. Each
                // 16-byte record becomes one user entry.
                TextMessageProperties expected;
                expected.setPriority(TextMessagePriority::High);
                expected.setDateTimeDuration(DateTimeDuration(1700000000000, 3600000));
                expected.setIssueStatus(IssueStatus::ToVerify);
                expected.setIssueType(IssueType::FeatureRequest);
                expected.setIssueAssignees({ 42 });
                expected.setLastEditedUtcMillis(1700000000123);
                TextMessageReadTimestamps timestamps;
                timestamps.insert(1, 500);
                timestamps.insert(7, 900);
                expected.setTextMessageReadTimestamps(timestamps);
                // Type 512 from key 1 gives Meeting.
                EXPECT_EQ(message(s, 10).textMessageType(), TextMessageType::Meeting);
                EXPECT_EQ(message(s, 10).properties(), expected)
                    << message(s, 10).properties().toString().toStdString();
            },
            {} },
        { "an unknown metadata key and an odd tail are skipped, the other pairs apply",
            QStringLiteral("INSERT INTO TEXT_MESSAGE VALUES (10, 1, 1, 0, 1, X'', 3, %1, 1, 1);"
                           "INSERT INTO TEXT_MESSAGE VALUES (11, 1, 1, 0, 1, X'', 3, %2, 1, 1);")
                .arg(blobLiteral(metadata({ pair(qint8(1), qint16(256)), pair(qint8(7), qint8(1)),
                         pair(qint8(5), qint64(9)) })),
                    blobLiteral(metadata({ pair(qint8(5), qint64(3)), item(qint8(3)) }))),
            [&](Storage& s) {
                // Key 7 is unknown: its pair is skipped with a warning at index 2, and the pair
                // after it, key 5 with 9, still applies.
                EXPECT_EQ(message(s, 10).textMessageType(), TextMessageType::Issue);
                EXPECT_EQ(message(s, 10).properties().issueAssignees(), QList<qint64> { 9 });
                // The trailing key 3 has no value, so the warning names index 3, one past the last
                // item. The issue status then stays at its default, Backlog.
                EXPECT_EQ(message(s, 11).properties().issueAssignees(), QList<qint64> { 3 });
                EXPECT_EQ(message(s, 11).properties().issueStatus(), IssueStatus::Backlog);
            },
            { QStringLiteral("Incorrect metadata type at 2"),
                QStringLiteral("Incorrect metadata value type at 3") } },
        { "mistyped metadata values, unreadable metadata",
            QStringLiteral("INSERT INTO TEXT_MESSAGE VALUES (10, 1, 1, 0, 1, X'', 3, %1, 1, 1);"
                           "INSERT INTO TEXT_MESSAGE VALUES (11, 1, 1, 0, 1, X'', 3, X'ff00', 1, 1);")
                .arg(blobLiteral(metadata({ pair(qint8(1), qint32(256)), pair(qint16(3), qint8(2)) }))),
            [&](Storage& s) {
                // A type written as a 32-bit value instead of 16-bit is rejected, so the message
                // stays Regular. A key written as 16-bit instead of 8-bit is rejected as a type at
                // index 2.
                EXPECT_EQ(message(s, 10).textMessageType(), TextMessageType::Regular);
                // A blob that is no ArgList leaves every property at its default, with a single
                // warning.
                EXPECT_EQ(message(s, 11).properties(), TextMessageProperties());
            },
            { QStringLiteral("Incorrect metadata value type at 1"),
                QStringLiteral("Incorrect metadata type at 2"),
                QStringLiteral("Incorrect serialized message metadata data") } },
        { "a short edit time, a bad property key and a mistyped property value",
            QStringLiteral("INSERT INTO TEXT_MESSAGE VALUES (10, 1, 1, 0, 1, X'', 3, %1, 1, 1);")
                .arg(blobLiteral(metadata({ pair(qint8(6),
                    metadata({ pair(qint16(1), QByteArray("\x01\x02\x03\x04", 4)),
                        pair(qint16(4), QByteArray("x")), pair(qint16(2), qint64(5)),
                        pair(qint16(2), readTimestamps(3, 30)) })) }))),
            [&](Storage& s) {
                // Four bytes are too few for a 64-bit time, so the edit time stays 0. Key 4 is
                // rejected at index 2, and the pair at index 4 carries an integer instead of
                // bytes. The last key 2 pair still sets user 3's read time to 30.
                EXPECT_EQ(message(s, 10).properties().lastEditedUtcMillis(), 0);
                EXPECT_EQ(message(s, 10).properties().textMessageReadTimestamps().readUtcMillis(3), 30);
            },
            { QStringLiteral("Failed to read last edited timestamp"),
                QStringLiteral("Incorrect property key type at 2"),
                QStringLiteral("Incorrect property data type at 4") } },
        { "attachments: any HAS_THUMBNAIL but 0 is a thumbnail; FILE_METADATA is dropped",
            QStringLiteral(
                "INSERT INTO ROOM VALUES (5, 1, 'files', 7500);"
                "INSERT INTO TEXT_MESSAGE VALUES (6, 1, 5, 0, 1, X'', 3, X'', 7600, 7700);"
                "INSERT INTO ATTACHMENT VALUES (7, 6, 5, 15, 'a.png', 1234, X'c0ffee', X'4d455441', 2, 8000);"
                "INSERT INTO ATTACHMENT VALUES (2, 1, 1, 1, 'b.txt', 0, NULL, NULL, 0, 8100);"),
            [&](Storage& s) {
                // HAS_THUMBNAIL 2 counts as a thumbnail, and state column 15 comes out as
                // ReadyForDownloadFromServerToClient. The one stored time fills both times.
                const Attachment a = s.attachmentDao()->selectAttachmentByAttachmentId(7);
                EXPECT_TRUE(a.properties().hasThumbnail());
                EXPECT_EQ(a.textMessageId(), 6);
                EXPECT_EQ(a.roomId(), 5);
                EXPECT_EQ(a.attachmentState(), AttachmentState::ReadyForDownloadFromServerToClient);
                EXPECT_EQ(a.fileName(), QStringLiteral("a.png"));
                EXPECT_EQ(a.fileSize(), 1234);
                EXPECT_EQ(a.fileChecksum(), QByteArray::fromHex("c0ffee"));
                EXPECT_EQ(a.createdUtcMillis(), 8000);
                EXPECT_EQ(a.lastModifiedUtcMillis(), 8000);
                // A row with HAS_THUMBNAIL 0 and a NULL checksum and metadata still converts,
                // without a thumbnail.
                EXPECT_FALSE(
                    s.attachmentDao()->selectAttachmentByAttachmentId(2).properties().hasThumbnail());
            },
            {} },
        { "user pictures keep their image; rooms get no properties",
            QStringLiteral("INSERT INTO USER_PICTURE VALUES (1, X'89504e47', 9000);"
                           "INSERT INTO ROOM VALUES (2, 0, NULL, 9100);"),
            [&](Storage& s) {
                // Pictures and rooms also carry one stored time, which is used for both version-9
                // times.
                const UserPicture p = s.userPictureDao()->selectUserPictureByUserId(1);
                EXPECT_EQ(p.imageData(), QByteArray::fromHex("89504e47"));
                EXPECT_EQ(p.createdUtcMillis(), 9000);
                EXPECT_EQ(p.lastModifiedUtcMillis(), 9000);
                // Room type 0 with a NULL name gives a private room, while the base room's type 1
                // gives a public one.
                const Room r = s.roomDao()->selectRoomByRoomId(2);
                EXPECT_EQ(r.roomType(), RoomType::Private);
                EXPECT_EQ(r.properties(), RoomProperties());
                EXPECT_EQ(r.createdUtcMillis(), 9100);
                EXPECT_EQ(r.lastModifiedUtcMillis(), 9100);
                const Room general = s.roomDao()->selectRoomByRoomId(1);
                EXPECT_EQ(general.roomName(), QStringLiteral("general"));
                EXPECT_EQ(general.roomType(), RoomType::Public);
            },
            {} },
    };

    // Each case gets its own folder, so no version-9 file exists before that case converts, and
    // the cases cannot interfere with one another.
    int caseNumber = 0;
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        useStorageDir(QStringLiteral("case%1").arg(++caseNumber));
        makeV8(kBaseRows + c.rows);
        {
            // The capture covers only the conversion, so anything logged while the storage opens
            // afterwards is not counted as a problem.
            LogCapture log;
            ASSERT_TRUE(convert());
            EXPECT_EQ(problemsOf(log), c.problems);
        }
        // The storage object is released at the end of each loop turn, before the next case's
        // folder is used.
        auto storage = openV9();
        c.check(*storage);
        // The base rows came through unchanged.
        EXPECT_EQ(user(*storage, 1).userName(), QStringLiteral("base"));
        EXPECT_EQ(message(*storage, 1).text(), QStringLiteral("hi"));
    }
}

// One row in every table, checked both as raw SQLite values and through the DAOs, then the
// converted file's schema is compared with that of a new database.
TEST_F(ConversionTest, EveryTableIsCopiedAndTheStorageCompletesTheFile)
{
    // LOCAL_DATA_ITEM.DATA holds a blob, text, NULL, real and a large integer. The attachment's
    // FILE_METADATA is a marker string, so the raw bytes of the new file can show it was not
    // copied.
    makeV8(kBaseRows
        + QStringLiteral("INSERT INTO ID_COUNTER VALUES (1, 50);"
                         "INSERT INTO ID_COUNTER VALUES (3, 700);"
                         "INSERT INTO USER VALUES (2, 'second', 'hash2', 0, 1, X'', 1500);"
                         "INSERT INTO USER_TO_ROOM_RELATION VALUES (2, 1, 1);"
                         "INSERT INTO USER_TO_ROOM_RELATION VALUES (1, 1, 0);"
                         "INSERT INTO USER_PICTURE VALUES (2, X'ffd8ff', 1600);"
                         "INSERT INTO ATTACHMENT VALUES (4, 1, 1, 15, 'f.bin', 3, X'aabbcc', %1, 1, 1700);"
                         "INSERT INTO ATTACHMENT_DOWNLOAD_TASK VALUES (4, '/files/down', 2);"
                         "INSERT INTO ATTACHMENT_UPLOAD_TASK VALUES (4, '/files/up', 1);"
                         "INSERT INTO LOCAL_DATA_ITEM VALUES (6, 1, X'0102');"
                         "INSERT INTO LOCAL_DATA_ITEM VALUES (2, 0, 'text');"
                         "INSERT INTO LOCAL_DATA_ITEM VALUES (3, 0, NULL);"
                         "INSERT INTO LOCAL_DATA_ITEM VALUES (4, 0, 4.5);"
                         "INSERT INTO LOCAL_DATA_ITEM VALUES (5, 0, 9007199254740993);"
                         "INSERT INTO SERVER_PROPERTY VALUES (1, X'0a0b');")
              .arg(blobLiteral("old-file-metadata-marker")));
    // The raw bytes are kept to show afterwards that the conversion never writes to the old file.
    const QByteArray v8Before = fileBytes(v8Path());
    {
        LogCapture log;
        ASSERT_TRUE(convert());
        EXPECT_EQ(problemsOf(log), QStringList());
    }

    EXPECT_EQ(fileBytes(v8Path()), v8Before);
    // Only the two database files remain: no work file, journal or lock file.
    EXPECT_EQ(folderEntries(m_storageDir), (QStringList { kV8Name, kV9Name }));
    // No named connection stays registered once the conversion has returned.
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
    // The marker's absence from the whole file shows the dropped column's data was not carried
    // over.
    EXPECT_FALSE(fileBytes(v9Path()).contains("old-file-metadata-marker"));

    // The eleven tables in their order, no index and no session table yet.
    QStringList tables;
    for (const char* table : kTablesInOrder) {
        tables.append(QString::fromLatin1(table));
    }
    // No ORDER BY is used, so the comparison relies on sqlite_master's stored order matching
    // kTablesInOrder.
    EXPECT_EQ(v9Rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table';")), tables);
    EXPECT_EQ(v9Rows(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE sql LIKE 'CREATE INDEX%';")),
        QStringList { QStringLiteral("0") });
    // Values copied as read keep their stored type; the new empty
    // properties are NULL.
    EXPECT_EQ(v9Rows(QStringLiteral("SELECT typeof(DATA) || ' ' || quote(DATA) FROM LOCAL_DATA_ITEM;")),
        (QStringList { QStringLiteral("text 'text'"), QStringLiteral("null NULL"), QStringLiteral("real 4.5"),
            QStringLiteral("integer 9007199254740993"), QStringLiteral("blob X'0102'") }));
    // ROOM and USER_PICTURE had no properties in version 8, so the new column stays NULL instead
    // of holding an empty blob.
    EXPECT_EQ(v9Rows(QStringLiteral("SELECT typeof(PROPERTIES) FROM ROOM UNION ALL "
                                    "SELECT typeof(PROPERTIES) FROM USER_PICTURE;")),
        (QStringList { QStringLiteral("null"), QStringLiteral("null") }));
    // quote prints blobs in uppercase hex, which is why the bytes inserted as X'0a0b' show as
    // X'0A0B'.
    EXPECT_EQ(v9Rows(QStringLiteral("SELECT TYPE || ' ' || quote(DATA) FROM SERVER_PROPERTY;")),
        QStringList { QStringLiteral("1 X'0A0B'") });
    // Rows come in the old file's order.
    EXPECT_EQ(v9Rows(QStringLiteral("SELECT USER_ID FROM USER_TO_ROOM_RELATION ORDER BY rowid;")),
        (QStringList { QStringLiteral("2"), QStringLiteral("1") }));

    {
        // Read back through the DAOs: user 2 with role 1 is an administrator, and task states 2
        // and 1 read as Paused and Active.
        auto storage = openV9();
        EXPECT_EQ(storage->userDao()->selectAllUsers().size(), 2);
        EXPECT_TRUE(storage->userDao()->selectUserByUserName(QStringLiteral("second")).isAdmin());
        EXPECT_EQ(storage->userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(1).size(), 2);
        EXPECT_EQ(storage->userPictureDao()->selectUserPictureByUserId(2).imageData(),
            QByteArray::fromHex("ffd8ff"));
        EXPECT_EQ(
            storage->attachmentDao()->selectAttachmentByAttachmentId(4).fileName(), QStringLiteral("f.bin"));
        const AttachmentDownloadTask down
            = storage->attachmentDownloadTaskDao()->selectAttachmentDownloadTaskByAttachmentId(4);
        EXPECT_EQ(down.filePathName(), QStringLiteral("/files/down"));
        EXPECT_EQ(down.state(), AttachmentDownloadTaskState::Paused);
        const AttachmentUploadTask up
            = storage->attachmentUploadTaskDao()->selectAttachmentUploadTaskByAttachmentId(4);
        EXPECT_EQ(up.filePathName(), QStringLiteral("/files/up"));
        EXPECT_EQ(up.state(), AttachmentUploadTaskState::Active);
        // Data type 1 reads as TextMessagesReadTimestamps, and the blob bytes come back unchanged.
        const LocalDataItem item = storage->localDataItemDao()->selectLocalDataItemByLocalDataItemId(6);
        EXPECT_EQ(item.dataType(), LocalDataItemDataType::TextMessagesReadTimestamps);
        EXPECT_EQ(item.data(), QByteArray::fromHex("0102"));
        // The id counters go on where the old server stopped.
        EXPECT_EQ(storage->userDao()->nextUserId(), 50);
        EXPECT_EQ(storage->textMessageDao()->nextTextMessageId(), 700);
        // ID_COUNTER row 1 feeds user ids and row 3 feeds text message ids, as 50 and 700 show.
        // Rooms have no counter row here, and the next room id is 1.
        EXPECT_EQ(storage->roomDao()->nextRoomId(), 1);
    }

    // Once the storage has opened it, the file has the schema of a new
    // database exactly.
    const QString freshPath = m_dir.filePath(QStringLiteral("fresh/") + kV9Name);
    {
        // Opening storage on a new path builds the reference schema. The scope closes it before
        // sqlite3 reads the file.
        storage_impl::StorageImpl fresh(freshPath);
    }
    const QString schemaSql = QStringLiteral(
        "SELECT type || ' ' || name || ': ' || ifnull(sql, '') FROM sqlite_master ORDER BY type, name;");
    // The query sorts by type and name, so creation order does not matter. After the storage has
    // opened it, the converted file must list exactly what a new database has.
    EXPECT_EQ(runSqlite3(v9Path(), schemaSql), runSqlite3(freshPath, schemaSql));
}

TEST_F(ConversionTest, AnEmptyFileGivesElevenEmptyTablesAndTheProgressLines)
{
    makeV8(QString());
    LogCapture log;

    ASSERT_TRUE(convert());

    // Every line in order: the start, the create phase, one begin and end pair per table in
    // kTablesInOrder, then the two totals.
    QStringList expected = { QStringLiteral("Start converting database from v8 to v9..."),
        QStringLiteral("  Creating tables..."), QStringLiteral("  Done creating tables. (N ms)"),
        QStringLiteral("  Converting tables...") };
    for (const char* table : kTablesInOrder) {
        expected.append(QStringLiteral("    Converting %1 table...").arg(QLatin1String(table)));
        expected.append(QStringLiteral("    Done converting %1 table. (N ms)").arg(QLatin1String(table)));
    }
    expected.append(QStringLiteral("  Done converting tables. (N ms)"));
    expected.append(QStringLiteral("Done converting database. (N ms)"));
    QStringList lines = log.texts();
    // Durations vary, so each trailing number in parentheses is replaced with N before comparing.
    lines.replaceInStrings(QRegularExpression(QStringLiteral("\\(\\d+ ms\\)$")), QStringLiteral("(N ms)"));
    EXPECT_EQ(lines, expected);
    // All lines match the expected list, and the debug count equals its size, so every progress
    // line is at debug level.
    EXPECT_EQ(log.texts(QtDebugMsg).size(), expected.size());

    // Each table exists in the converted file and has no rows.
    for (const char* table : kTablesInOrder) {
        EXPECT_EQ(v9Rows(QStringLiteral("SELECT count(*) FROM %1;").arg(QLatin1String(table))),
            QStringList { QStringLiteral("0") })
            << table;
    }
    // The storage also opens a converted file that has no rows.
    auto storage = openV9();
    EXPECT_TRUE(storage->userDao()->selectAllUsers().isEmpty());
    EXPECT_TRUE(storage->roomDao()->selectAllRooms().isEmpty());
}

// Whatever stops a conversion, the old file stays as it was and no file is
// left that the storage could take for the converted database.
TEST_F(ConversionTest, AFailedConversionLeavesTheOldFileAndNoNewOne)
{
    // error is a part of the SQLite message text that the single critical line must contain.
    struct FailureCase
    {
        const char* name;
        QString sql; // after the old schema and the base rows
        const char* error;
    };
    // The first six cases are rows whose parent row is missing, which the new file's foreign keys
    // reject. The rest break NOT NULL or UNIQUE rules, or remove a table or column the conversion
    // reads.
    const std::vector<FailureCase> cases = {
        { "a message in a missing room",
            QStringLiteral("INSERT INTO TEXT_MESSAGE VALUES (5, 1, 99, 0, 1, X'', 3, X'', 1, 1);"),
            "FOREIGN KEY constraint failed" },
        { "a message of a missing user",
            QStringLiteral("INSERT INTO TEXT_MESSAGE VALUES (5, 99, 1, 0, 1, X'', 3, X'', 1, 1);"),
            "FOREIGN KEY constraint failed" },
        { "a membership of a missing user",
            QStringLiteral("INSERT INTO USER_TO_ROOM_RELATION VALUES (9, 1, 0);"),
            "FOREIGN KEY constraint failed" },
        { "a picture of a missing user", QStringLiteral("INSERT INTO USER_PICTURE VALUES (9, X'00', 1);"),
            "FOREIGN KEY constraint failed" },
        { "an attachment of a missing message",
            QStringLiteral("INSERT INTO ATTACHMENT VALUES (1, 99, 1, 1, 'f', 0, NULL, NULL, 0, 1);"),
            "FOREIGN KEY constraint failed" },
        { "a download task of a missing attachment",
            QStringLiteral("INSERT INTO ATTACHMENT_DOWNLOAD_TASK VALUES (9, 'p', 1);"),
            "FOREIGN KEY constraint failed" },
        { "a user without a name", QStringLiteral("INSERT INTO USER VALUES (2, NULL, 'h', 0, 0, X'', 1);"),
            "NOT NULL constraint failed: USER.USER_NAME" },
        { "a message without a time",
            QStringLiteral("INSERT INTO TEXT_MESSAGE VALUES (5, 1, 1, 0, 1, X'', 3, X'', NULL, 1);"),
            "NOT NULL constraint failed: TEXT_MESSAGE.CREATED_UTC_MILLIS" },
        { "two users of one name", QStringLiteral("INSERT INTO USER VALUES (2, 'base', 'h', 0, 0, X'', 1);"),
            "UNIQUE constraint failed: USER.USER_NAME" },
        { "a missing table", QStringLiteral("DROP TABLE SERVER_PROPERTY;"),
            "no such table: SERVER_PROPERTY" },
        { "a missing column", QStringLiteral("ALTER TABLE ATTACHMENT DROP COLUMN HAS_THUMBNAIL;"),
            "no such column: HAS_THUMBNAIL" },
    };
    int caseNumber = 0;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        useStorageDir(QStringLiteral("case%1").arg(++caseNumber));
        makeV8(kBaseRows + c.sql);
        // The bytes are taken before converting, to compare after the failure.
        const QByteArray v8Before = fileBytes(v8Path());
        LogCapture log;

        // EXPECT rather than ASSERT, so the folder and file checks still run and report for a case
        // that wrongly succeeds.
        EXPECT_FALSE(convert());

        const QStringList critical = log.texts(QtCriticalMsg);
        // Exactly one critical line, with the quoted error text after the prefix.
        ASSERT_EQ(critical.size(), 1) << critical.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(critical.first().startsWith(QStringLiteral("Database conversion failed: \"")));
        EXPECT_TRUE(critical.first().contains(QLatin1String(c.error))) << critical.first().toStdString();
        // The final progress line must be absent, which shows the run stopped before completing.
        EXPECT_FALSE(log.texts(QtDebugMsg)
                         .join(QLatin1Char('\n'))
                         .contains(QStringLiteral("Done converting database.")));
        // Only the old file remains: the work file and its journals were removed.
        EXPECT_EQ(folderEntries(m_storageDir), QStringList { kV8Name });
        EXPECT_EQ(fileBytes(v8Path()), v8Before);
        EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
    }

    // This case is outside the loop, so its trace label covers the rest of the test.
    SCOPED_TRACE("a file that is no database");
    useStorageDir(QStringLiteral("garbage"));
    // 4096 bytes that are no SQLite file, written in place of the version-8 database.
    QFile garbage(v8Path());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    LogCapture log;
    EXPECT_FALSE(convert());
    ASSERT_EQ(log.texts(QtCriticalMsg).size(), 1);
    // The critical line carries SQLite's own error text, and the old file keeps all of its bytes.
    EXPECT_TRUE(log.texts(QtCriticalMsg).first().contains(QStringLiteral("file is not a database")));
    EXPECT_EQ(folderEntries(m_storageDir), QStringList { kV8Name });
    EXPECT_EQ(fileBytes(v8Path()), QByteArray(4096, 'x'));
}

// The start after a failure tries again, and succeeds once the old file has
// been repaired.
TEST_F(ConversionTest, TheNextStartConvertsOnceTheOrphanRowIsFixed)
{
    // Message 5 points to room 99, which does not exist, so the first run fails on the foreign key
    // and writes no version-9 file.
    makeV8(kBaseRows
        + QStringLiteral("INSERT INTO TEXT_MESSAGE VALUES (5, 1, 99, 0, 1, X'6f727068616e', 3, X'', 1, 1);"));
    {
        LogCapture log;
        EXPECT_FALSE(convert());
    }
    EXPECT_FALSE(QFileInfo::exists(v9Path()));

    // Adding room 99 to the old file is the only repair; nothing from the failed run has to be
    // cleaned up before the second run.
    runSqlite3(v8Path(), QStringLiteral("INSERT INTO ROOM VALUES (99, 0, 'restored', 1);"));
    {
        LogCapture log;
        ASSERT_TRUE(convert());
        EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty());
    }
    auto storage = openV9();
    // The repaired row now converts with its text and its room.
    EXPECT_EQ(storage->textMessageDao()->textMessageByTextMessageId(5).text(), QStringLiteral("orphan"));
    EXPECT_EQ(storage->textMessageDao()->textMessageByTextMessageId(5).roomId(), 99);
}

TEST_F(ConversionTest, NothingHappensWithoutAnOldFileOrWithANewOne)
{
    struct NoOpCase
    {
        const char* name;
        // Lays out the folder and returns the path to pass.
        std::function<QString()> prepare;
    };
    // ASSERT_TRUE inside a lambda that returns void is allowed by gtest; a failed open ends only
    // this lambda, not the test.
    auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Each prepare lays out one folder shape in which tryToConvertIfNotExists must change nothing
    // and log nothing.
    const std::vector<NoOpCase> cases = {
        { "no storage folder", [&] { return m_dir.filePath(QStringLiteral("missing")); } },
        { "an empty path", [] { return QString(); } },
        { "no version-8 file",
            [&] {
                writeFile(QDir(m_storageDir).filePath(QStringLiteral("notes.txt")), "x");
                return m_storageDir;
            } },
        { "only a version-9 file",
            [&] {
                writeFile(v9Path(), "current");
                return m_storageDir;
            } },
        { "both files",
            [&] {
                makeV8(kBaseRows);
                writeFile(v9Path(), "current");
                return m_storageDir;
            } },
    };
    int caseNumber = 0;
    for (const NoOpCase& c : cases) {
        SCOPED_TRACE(c.name);
        useStorageDir(QStringLiteral("case%1").arg(++caseNumber));
        const QString path = c.prepare();
        // The listings of the parent and the storage folder are both taken, so a file or folder
        // created in either place would show.
        const QStringList before = folderEntries(m_dir.path()) + folderEntries(m_storageDir);
        const QByteArray v9Before = fileBytes(v9Path());
        const QByteArray v8Before = fileBytes(v8Path());
        LogCapture log;

        // The class is called directly on a temporary object, which is destroyed at the end of
        // this statement, before the checks below.
        EXPECT_TRUE(V8ToV9DatabaseConvertor().tryToConvertIfNotExists(path));

        // Not even a debug line may be logged when there is nothing to convert.
        EXPECT_EQ(log.texts(), QStringList());
        EXPECT_EQ(folderEntries(m_dir.path()) + folderEntries(m_storageDir), before);
        EXPECT_EQ(fileBytes(v9Path()), v9Before);
        EXPECT_EQ(fileBytes(v8Path()), v8Before);
    }
}

// A run that was killed leaves its work file and journal behind; the next
// run starts over.
TEST_F(ConversionTest, AnInterruptedRunIsStartedOver)
{
    makeV8(kBaseRows);
    const QString workPath
        = QDir(m_storageDir).filePath(QString::fromLatin1(V8ToV9DatabaseConvertor::V9WorkFileName));
    // Junk in the work file and its rollback journal, as a killed run might leave them.
    for (const QString& path : { workPath, workPath + QStringLiteral("-journal") }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half written");
    }
    LogCapture log;

    ASSERT_TRUE(convert());

    // Both leftovers are gone, and the new file holds the base rows.
    EXPECT_EQ(folderEntries(m_storageDir), (QStringList { kV8Name, kV9Name }));
    auto storage = openV9();
    EXPECT_EQ(storage->userDao()->selectUserByUserId(1).userName(), QStringLiteral("base"));
}

// Two servers started at once on one folder: the second one does not touch
// the first one's work.
TEST_F(ConversionTest, AConversionInProgressElsewhereIsLeftAlone)
{
    makeV8(kBaseRows);
    const QString workPath
        = QDir(m_storageDir).filePath(QString::fromLatin1(V8ToV9DatabaseConvertor::V9WorkFileName));
    // Takes the lock file beside the work file. tryLock(0) returns at once instead of waiting when
    // the lock cannot be had.
    QLockFile otherConversion(workPath + QStringLiteral(".lock"));
    ASSERT_TRUE(otherConversion.tryLock(0));
    {
        LogCapture log;
        // While the lock is held, the run fails with exactly this critical line.
        EXPECT_FALSE(convert());
        EXPECT_EQ(log.texts(QtCriticalMsg),
            QStringList { QStringLiteral(
                "Database conversion failed: \"Another process is converting the database.\"") });
    }
    // The locked run leaves no version-9 file behind.
    EXPECT_FALSE(QFileInfo::exists(v9Path()));

    // Once the lock is released, a run in the same folder converts normally.
    otherConversion.unlock();
    LogCapture log;
    ASSERT_TRUE(convert());
    EXPECT_EQ(folderEntries(m_storageDir), (QStringList { kV8Name, kV9Name }));
}
