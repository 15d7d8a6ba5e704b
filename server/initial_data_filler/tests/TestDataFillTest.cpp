// Whole test-data fills on a server without listeners: what a small
// configuration makes (counts and the invariants of every item), and the
// configurations that cannot be filled as asked, which must still end.
#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "FillerTestSupport.h"
#include "LogCapture.h"
#include "RoomEngine.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"
#include "impl/InitialTestDataFiller.h"
#include "impl/TestDataFillerContext.h"
#include "misc/RecursiveFileIterator.h"
#include "prime/FileUtil.h"
#include "sets/RoomSet.h"
#include "sets/UserSet.h"
#include "user/PasswordHash.h"

#include "EventLoopWait.h"

#include <QCryptographicHash>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

using namespace initial_data_filler_impl;
using filler_test::writeFile;

namespace {

// One hour in milliseconds: it bounds read times to the hour after creation and, times 24 × 366,
// the creation window of 31,622,400,000 ms.
constexpr qint64 HourMillis = 3600000;

// Each test gets a fresh temporary folder. The server's database and attachments go under "server"
// and the configuration with its data under "data", so the two never share a path.
class TestDataFillTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An assertion in SetUp stops the test before any server is built on a folder that could
        // not be made.
        ASSERT_TRUE(m_dir.isValid());
        m_server
            = std::make_unique<filler_test::ServerWithoutListener>(m_dir.filePath(QStringLiteral("server")));
        // The store exists before a fill starts, as at start-up.
        AttachmentFileStorage::instance(m_server->server());
    }
    // Deletion runs in reverse of creation: the filler was made over the context, and the context
    // over the server. That way nothing is freed while something built on it still exists.
    void TearDown() override
    {
        delete m_filler;
        delete m_context;
        m_server.reset();
    }

    // Runs a fill of the configuration to its "*** DONE ***"; false when it
    // did not end within the bound.
    bool fill(const QByteArray& json)
    {
        // The configuration sits in data/, so folder names in it such as "characters" or "names"
        // resolve below data/, where the tests write their files.
        const QString path = writeFile(m_dir.path(), QStringLiteral("data/fill.json"), json);
        // Context and filler are kept in members rather than locals, so TearDown frees them even
        // when an assertion leaves the test early.
        m_context = new TestDataFillerContext(path, m_server->server());
        m_filler = new InitialTestDataFiller(m_context);
        bool finished = false;
        // The flag is set only by the finished signal and is polled by waitUntil below.
        QObject::connect(m_filler, &InitialTestDataFiller::finished, [&finished] { finished = true; });
        m_filler->start();
        // The result of waitUntil, given the flag and a 60000 ms bound, is what fill returns.
        const bool ended = halvet_test::waitUntil([&finished] { return finished; }, 60000);
        // The last populator deletes itself on the next turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ended;
    }

    // The helpers below read back through the engine of the same server the fill wrote to.
    Engine* engine() const { return m_server->engine(); }

    // Filters every room by type and keeps the order allRooms gives.
    QList<Room> roomsOfType(RoomType type) const
    {
        QList<Room> rooms;
        for (const Room& room : engine()->roomEngine()->allRooms()) {
            if (room.roomType() == type) {
                rooms.append(room);
            }
        }
        return rooms;
    }

    // The ids are the keys of each room's id-to-last-modified map, and each message is then loaded
    // by id, so messages come out grouped room by room.
    QList<TextMessage> allTextMessages() const
    {
        QList<TextMessage> messages;
        for (const Room& room : engine()->roomEngine()->allRooms()) {
            const auto ids
                = engine()->textMessageEngine()->textMessageIdToLastModifiedMap(room.roomId()).toMap().keys();
            for (const qint64 id : ids) {
                messages.append(engine()->textMessageEngine()->textMessageByTextMessageId(id));
            }
        }
        return messages;
    }

    // The one temporary folder holds both the server's files and the configuration data.
    QTemporaryDir m_dir;
    std::unique_ptr<filler_test::ServerWithoutListener> m_server;
    // Null until fill runs. Owned by the fixture and deleted in TearDown.
    TestDataFillerContext* m_context = nullptr;
    InitialTestDataFiller* m_filler = nullptr;
};

TEST_F(TestDataFillTest, SmallFillKeepsEveryInvariant)
{
    // "Carl_Smith" and "carl_jones" both give the base name "carl", which forces "carl1".
    // "Admin_Lee" gives "admin", which the administrator already holds. The empty picture file
    // still counts as a character.
    writeFile(m_dir.path(), QStringLiteral("data/characters/Carl_Smith.jpg"), "carl picture");
    writeFile(m_dir.path(), QStringLiteral("data/characters/carl_jones.jpg"), "other carl");
    writeFile(m_dir.path(), QStringLiteral("data/characters/Admin_Lee.jpg"), "");
    // The blank line is skipped, so three names must cover five public rooms and some names
    // repeat.
    writeFile(m_dir.path(), QStringLiteral("data/names/rooms.txt"), "Sales\nSupport\n\nOps\n");
    writeFile(m_dir.path(), QStringLiteral("data/texts/t.txt"), "hello\nsecond line\n");
    // Two attachment sources of different sizes, 13 and 3000 bytes, so sizes and checksums can
    // tell them apart.
    writeFile(m_dir.path(), QStringLiteral("data/files/first.bin"), QByteArray("first content"));
    writeFile(m_dir.path(), QStringLiteral("data/files/second.bin"), QByteArray(3000, 'z'));

    // Captures everything logged during the fill for the checks on progress lines at the end.
    LogCapture log;
    // Asks for 7 users with 2 private rooms each, 5 public rooms of 2 to 4 members, 400 messages
    // and 5 attachments. The test stops if the fill does not end.
    ASSERT_TRUE(fill(R"({"characters_dirs":["characters"],"public_room_names_dirs":["names"],
        "texts_dirs":["texts"],"attachments_dirs":["files"],"total_number_of_users":7,
        "min_users_in_public_room":2,"max_users_in_public_room":4,"number_of_private_rooms_per_user":2,
        "total_number_of_public_rooms":5,"total_number_of_text_messages":400,
        "total_number_of_attachments":5})"));

    // Users: admin, then seven from three characters, names made unique.
    const UserSet users = engine()->userEngine()->allUsers();
    // Seven generated users plus the administrator.
    ASSERT_EQ(users.size(), 8);
    QSet<QString> userNames;
    QSet<qint64> userIds;
    for (const User& user : users) {
        userNames.insert(user.userName());
        userIds.insert(user.userId());
    }
    // A set as large as the user list proves that no user name repeats.
    EXPECT_EQ(userNames.size(), 8);
    EXPECT_TRUE(userNames.contains(QStringLiteral("admin")));
    // Admin_Lee comes after the administrator made first.
    EXPECT_TRUE(userNames.contains(QStringLiteral("admin1")));
    EXPECT_TRUE(userNames.contains(QStringLiteral("carl")));
    EXPECT_TRUE(userNames.contains(QStringLiteral("carl1")));
    // The administrator's password is its own name, stored as a salted hash.
    const User admin = engine()->userEngine()->userByUserName(QStringLiteral("admin"));
    EXPECT_TRUE(admin.isAdmin());
    EXPECT_TRUE(PasswordHash::isSalted(admin.passwordHash()));
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("admin"), admin.passwordHash()).accepted);
    EXPECT_EQ(admin.properties().nickname(), QStringLiteral("Admin"));
    // A generated user's password is also its user name, and verify rejects any other password.
    const User carl = engine()->userEngine()->userByUserName(QStringLiteral("carl"));
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("carl"), carl.passwordHash()).accepted);
    EXPECT_FALSE(PasswordHash::verify(QStringLiteral("admin"), carl.passwordHash()).accepted);
    EXPECT_TRUE(engine()->userEngine()->userByUserName(QStringLiteral("admin1")).isAdmin());

    // Private rooms: 8 users, 2 each: 8 pairs, two distinct users, no pair
    // twice.
    const QList<Room> privateRooms = roomsOfType(RoomType::Private);
    // By targetPairCount, 8 users × 2 rooms / 2 = 8 rooms, because each room serves two users.
    EXPECT_EQ(privateRooms.size(), 8);
    // The member list itself is the key, so a pair seen again in the same order is caught.
    QSet<QList<qint64>> pairs;
    for (const Room& room : privateRooms) {
        const QList<qint64> members = engine()->userToRoomRelationEngine()->userIdsOfRoom(room.roomId());
        // Stops at the first private room without exactly two members, since the indexing below
        // needs two.
        ASSERT_EQ(members.size(), 2);
        EXPECT_NE(members.at(0), members.at(1));
        EXPECT_FALSE(pairs.contains(members));
        pairs.insert(members);
    }

    // Public rooms: 5, named from the file, 2 to 4 distinct members.
    const QList<Room> publicRooms = roomsOfType(RoomType::Public);
    // With five rooms drawn from three names, names repeat. Only membership is checked per room,
    // not uniqueness of names.
    EXPECT_EQ(publicRooms.size(), 5);
    QSet<qint64> roomIds;
    for (const Room& room : publicRooms) {
        roomIds.insert(room.roomId());
        EXPECT_TRUE(QStringList({ "Sales", "Support", "Ops" }).contains(room.roomName()));
        const QList<qint64> members = engine()->userToRoomRelationEngine()->userIdsOfRoom(room.roomId());
        EXPECT_GE(members.size(), 2);
        EXPECT_LE(members.size(), 4);
        // A set as large as the list means no member appears twice.
        EXPECT_EQ(QSet<qint64>(members.begin(), members.end()).size(), members.size());
    }

    // Messages: all 400, each a valid item of its room.
    const QList<TextMessage> messages = allTextMessages();
    // Asserted rather than expected, because the checks below rely on the whole set to look up
    // parents.
    ASSERT_EQ(messages.size(), 400);
    // Indexes the messages by id so a comment's parent can be found.
    QHash<qint64, TextMessage> byId;
    for (const TextMessage& message : messages) {
        byId.insert(message.textMessageId(), message);
    }
    // The time is taken after the fill, so every creation and read time must be at or before it.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    int issues = 0;
    int comments = 0;
    for (const TextMessage& message : messages) {
        const QList<qint64> members = engine()->userToRoomRelationEngine()->userIdsOfRoom(message.roomId());
        EXPECT_TRUE(members.contains(message.userId()));
        EXPECT_TRUE(QStringList({ "hello", "second line" }).contains(message.text()));
        EXPECT_LE(message.createdUtcMillis(), now);
        EXPECT_GT(message.createdUtcMillis(), now - 366 * 24 * HourMillis);
        // The checks require created ≤ last edited ≤ last modified.
        EXPECT_GE(message.lastModifiedUtcMillis(), message.properties().lastEditedUtcMillis());
        EXPECT_GE(message.properties().lastEditedUtcMillis(), message.createdUtcMillis());
        // Every read must be by a room member, within the hour after creation and not in the
        // future.
        const auto& reads = message.properties().textMessageReadTimestamps().readUtcMillisByUserId();
        for (auto it = reads.begin(); it != reads.end(); ++it) {
            EXPECT_TRUE(members.contains(it.key()));
            EXPECT_GE(it.value(), message.createdUtcMillis());
            EXPECT_LT(it.value(), message.createdUtcMillis() + HourMillis);
            EXPECT_LE(it.value(), now);
        }
        // A parent id of 0 marks a top-level message. Comments are one level deep, stay in their
        // parent's room and are always Regular.
        if (message.parentTextMessageId() != 0) {
            ++comments;
            const TextMessage parent = byId.value(message.parentTextMessageId());
            ASSERT_FALSE(parent.isNull());
            EXPECT_EQ(parent.roomId(), message.roomId());
            EXPECT_EQ(parent.parentTextMessageId(), 0);
            EXPECT_EQ(message.textMessageType(), TextMessageType::Regular);
        }
        // An issue has at most five assignees, sorted ascending, distinct, and all members of the
        // room.
        if (message.textMessageType() == TextMessageType::Issue) {
            ++issues;
            const QList<qint64> assignees = message.properties().issueAssignees();
            EXPECT_LE(assignees.size(), 5);
            EXPECT_TRUE(std::is_sorted(assignees.begin(), assignees.end()));
            EXPECT_EQ(QSet<qint64>(assignees.begin(), assignees.end()).size(), assignees.size());
            for (const qint64 assignee : assignees) {
                EXPECT_TRUE(members.contains(assignee));
            }
        }
    }
    // 400 messages: about 80 issues and well over 50 comments.
    EXPECT_GT(issues, 20);
    // The lower bound of 20 sits far below the expected counts, so random draws do not fail the
    // test.
    EXPECT_GT(comments, 20);

    // Attachments: the two files in turn, complete and stored.
    RecursiveFileIterator walk({ m_dir.filePath(QStringLiteral("data/files")) });
    QList<QFileInfo> files;
    for (QFileInfo entry = walk.next(); !entry.filePath().isEmpty(); entry = walk.next()) {
        if (entry.isFile()) {
            files.append(entry);
        }
    }
    ASSERT_EQ(files.size(), 2);
    // Returns the store created in SetUp.
    AttachmentFileStorage* store = AttachmentFileStorage::instance(m_server->server());
    QList<qint64> attachmentIds;
    for (const TextMessage& message : messages) {
        for (const Attachment& attachment :
            engine()->attachmentEngine()->attachmentsByTextMessageId(message.textMessageId())) {
            attachmentIds.append(attachment.attachmentId());
        }
    }
    // Sorted ids are matched to files[i % 2]: the five smallest ids go to files 0, 1, 0, 1, 0.
    std::sort(attachmentIds.begin(), attachmentIds.end());
    ASSERT_EQ(attachmentIds.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const Attachment attachment
            = engine()->attachmentEngine()->attachmentByAttachmentId(attachmentIds.at(i));
        const QFileInfo& file = files.at(i % 2);
        QByteArray expected;
        ASSERT_TRUE(FileUtil::readAll(file.absoluteFilePath(), &expected));
        EXPECT_EQ(attachment.fileName(), file.fileName());
        EXPECT_EQ(attachment.fileSize(), expected.size());
        EXPECT_EQ(attachment.attachmentState().toInt(), 15);
        // The checksum is the SHA-1 of the source file's bytes.
        EXPECT_EQ(attachment.fileChecksum(), QCryptographicHash::hash(expected, QCryptographicHash::Sha1));
        EXPECT_EQ(attachment.roomId(), byId.value(attachment.textMessageId()).roomId());
        QByteArray stored;
        // The copy in the store, found by attachment id, must match the source byte for byte.
        ASSERT_TRUE(FileUtil::readAll(store->attachmentFilePath(attachment.attachmentId()), &stored));
        EXPECT_EQ(stored, expected);
    }

    // Each populator announced itself. The last one's "Done." leads to the
    // end of the fill at once; its progress line follows.
    const QStringList lines = log.texts(QtDebugMsg);
    for (const char* line :
        { "### Creating users...", "### Creating private rooms...", "### Creating public rooms...",
            "### Creating text messages...", "### Creating attachments...", "*** DONE ***" }) {
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line;
    }
    // The two assertions guarantee a line before and a line after the last "*** DONE ***" before
    // they are indexed.
    const qsizetype last = lines.lastIndexOf(QStringLiteral("*** DONE ***"));
    ASSERT_GE(last, 1);
    ASSERT_LT(last + 1, lines.size());
    EXPECT_EQ(lines.at(last - 1), QStringLiteral("Done."));
    // 5 created of a total of 5 prints as 100.00%.
    EXPECT_TRUE(lines.at(last + 1).startsWith(QStringLiteral("5 (100.00%) attachments created;")))
        << lines.at(last + 1).toStdString();
}

// One configuration that cannot be filled as asked, with the counts it must leave behind.
struct UnfillableCase
{
    const char* name;
    QByteArray json;
    // Critical lines the fill must log (among others).
    QStringList criticalLines;
    // The user count includes the administrator, so the lowest value is 1.
    int users;
    int publicRooms;
    int textMessages;
    // Members of every public room; -1 leaves them unchecked.
    int membersPerPublicRoom = -1;
};

// Reuses the fixture's fill and helpers, with the case given as a parameter.
class UnfillableConfigTest : public TestDataFillTest, public ::testing::WithParamInterface<UnfillableCase>
{
};

TEST_P(UnfillableConfigTest, EndsWithItsCriticalLine)
{
    const UnfillableCase& c = GetParam();
    // Shared by all cases: "names" holds one name and "empty" only blank lines. The characters
    // give the bases "ab1", "ab" and "ab" (from "Ab_c"), so generated names collide.
    writeFile(m_dir.path(), QStringLiteral("data/names/rooms.txt"), "Sales\n");
    writeFile(m_dir.path(), QStringLiteral("data/empty/rooms.txt"), "\n\n");
    writeFile(m_dir.path(), QStringLiteral("data/characters/ab1.jpg"), "x");
    writeFile(m_dir.path(), QStringLiteral("data/characters/ab.jpg"), "x");
    writeFile(m_dir.path(), QStringLiteral("data/characters/Ab_c.jpg"), "x");

    LogCapture log;
    // Whatever the configuration, the fill must still reach its end within the bound.
    ASSERT_TRUE(fill(c.json));
    const QStringList critical = log.texts(QtCriticalMsg);
    for (const QString& line : c.criticalLines) {
        EXPECT_TRUE(critical.contains(line)) << line.toStdString() << "\n"
                                             << critical.join(QLatin1Char('\n')).toStdString();
    }
    const UserSet users = engine()->userEngine()->allUsers();
    EXPECT_EQ(users.size(), c.users);
    QSet<QString> names;
    for (const User& user : users) {
        names.insert(user.userName());
    }
    // A set as large as the user list means every user name is unique.
    EXPECT_EQ(names.size(), users.size());
    EXPECT_EQ(roomsOfType(RoomType::Public).size(), c.publicRooms);
    EXPECT_EQ(engine()->textMessageEngine()->textMessageCount(), c.textMessages);
    // Member counts are checked only when the case sets them.
    if (c.membersPerPublicRoom >= 0) {
        for (const Room& room : roomsOfType(RoomType::Public)) {
            EXPECT_EQ(engine()->userToRoomRelationEngine()->userIdsOfRoom(room.roomId()).size(),
                c.membersPerPublicRoom);
        }
    }
}

// Expected users are the requested total plus the administrator, for example 3 for two users. For
// MinimumAboveMaximum, memberCountRange(3, 1) gives (3, 3), so each of its two rooms has three
// members. Each test is named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, UnfillableConfigTest,
    ::testing::Values(
        UnfillableCase { "NoRoomNameForPublicRooms",
            R"({"public_room_names_dirs":["empty"],"total_number_of_users":2,"min_users_in_public_room":1,
                "max_users_in_public_room":2,"total_number_of_public_rooms":3})",
            { "No public room names found; no public room is created" }, 3, 0, 0 },
        UnfillableCase { "NoRoomForTextMessages",
            R"({"total_number_of_text_messages":10,"total_number_of_attachments":2})",
            { "No rooms for text messages; no text message is created", "No rooms containing text messages" },
            1, 0, 0 },
        // Negative totals make nothing; a negative range makes rooms without
        // members, which the engine refuses.
        UnfillableCase { "NegativeCounts",
            R"({"public_room_names_dirs":["names"],"total_number_of_users":-5,"min_users_in_public_room":-3,
                "max_users_in_public_room":-7,"number_of_private_rooms_per_user":-1,
                "total_number_of_public_rooms":2,"total_number_of_text_messages":-1,
                "total_number_of_attachments":-2})",
            { "Wrong userToRoomRelations argument: is empty" }, 1, 0, 0 },
        // A minimum above the maximum: rooms of exactly the minimum.
        UnfillableCase { "MinimumAboveMaximum",
            R"({"characters_dirs":["characters"],"public_room_names_dirs":["names"],"total_number_of_users":3,
                "min_users_in_public_room":3,"max_users_in_public_room":1,"total_number_of_public_rooms":2,
                "total_number_of_text_messages":5})",
            {}, 4, 2, 5, 3 },
        // "ab1.jpg" and two characters of base name "ab": names stay unique.
        UnfillableCase { "RepeatedGeneratedNames",
            R"({"characters_dirs":["characters"],"total_number_of_users":9})", {}, 10, 0, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
