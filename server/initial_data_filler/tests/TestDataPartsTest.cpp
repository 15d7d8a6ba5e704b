// The pieces of a test-data fill on their own: the configuration file, the
// progress text, the characters, the pairs of private rooms, the room names
// and the text source.
#include "FillerTestSupport.h"
#include "LogCapture.h"
#include "TestDataFillerConfig.h"
#include "UserEngine.h"
#include "impl/CharacterSource.h"
#include "impl/PopulatorProgress.h"
#include "impl/PrivateRoomPopulator.h"
#include "impl/PublicRoomPopulator.h"
#include "impl/TestDataFillerContext.h"
#include "impl/TextSource.h"
#include "impl/UserPopulator.h"
#include "misc/RecursiveFileIterator.h"
#include "user/User.h"

#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

using namespace initial_data_filler_impl;
using filler_test::writeFile;

namespace {

// One configuration file and its expected text form.
struct ConfigCase
{
    const char* name;
    QByteArray json;
    // Expected text form after "TestDataFillerConfig[", with <base> for the
    // folder of the file.
    QString expected;
};

// Runs once per ConfigCase instance below.
class ConfigFileTest : public ::testing::TestWithParam<ConfigCase>
{
};

TEST_P(ConfigFileTest, ReadsTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is written under sub/, so <base> is that folder's absolute path and relative folder
    // entries resolve below it.
    const QString path = writeFile(dir.path(), QStringLiteral("sub/fill.json"), GetParam().json);
    const QString base = QFileInfo(path).absolutePath();
    const TestDataFillerConfig config = TestDataFillerConfig::fromJsonConfigFile(path);
    QString expected = GetParam().expected;
    expected.replace(QStringLiteral("<base>"), base);
    // The whole text form is compared, so any field read wrongly shows up.
    EXPECT_EQ(config.toString(), QStringLiteral("TestDataFillerConfig[") + expected + QLatin1Char(']'));
}

// Prefix for cases without folder lists: an empty list prints as nothing after "=".
const QString NoDirs
    = QStringLiteral("m_charactersDirs=, m_publicRoomNamesDirs=, m_textsDirs=, m_attachmentsDirs=, ");

// "Full" ignores the unknown key and joins several folders with ", ". "TopLevelArray" gives all
// zero counts and no folders rather than failing. In "CountsOfEveryKind", 2.5, "10", 2147483648
// and true each read as 0, while 3.0 reads as 3. In "DirectoryEntries", 7 becomes "<base>/" and
// "/abs" becomes "<base>//abs", and a texts_dirs value that is not an array gives no folders.
INSTANTIATE_TEST_SUITE_P(Cases, ConfigFileTest,
    ::testing::Values(
        ConfigCase { "Full",
            R"({"characters_dirs":["c"],"public_room_names_dirs":["n1","n2"],"texts_dirs":["t"],
                "attachments_dirs":["a"],"total_number_of_users":10,"min_users_in_public_room":2,
                "max_users_in_public_room":5,"number_of_private_rooms_per_user":3,
                "total_number_of_public_rooms":4,"total_number_of_text_messages":100,
                "total_number_of_attachments":7,"unknown":1})",
            "m_charactersDirs=<base>/c, m_publicRoomNamesDirs=<base>/n1, <base>/n2, m_textsDirs=<base>/t, "
            "m_attachmentsDirs=<base>/a, m_totalNumberOfUsers=10, m_minUsersInPublicRoom=2, "
            "m_maxUsersInPublicRoom=5, m_numberOfPrivateRoomsPerUser=3, m_totalNumberOfPublicRooms=4, "
            "m_totalNumberOfTextMessages=100, m_totalNumberOfAttachments=7" },
        ConfigCase { "TopLevelArray", R"([{"total_number_of_users":5}])",
            NoDirs
                + "m_totalNumberOfUsers=0, m_minUsersInPublicRoom=0, m_maxUsersInPublicRoom=0, "
                  "m_numberOfPrivateRoomsPerUser=0, m_totalNumberOfPublicRooms=0, "
                  "m_totalNumberOfTextMessages=0, m_totalNumberOfAttachments=0" },
        // Only whole 32-bit numbers count; a negative one stays as written.
        ConfigCase { "CountsOfEveryKind",
            R"({"total_number_of_users":2.5,"min_users_in_public_room":"10","max_users_in_public_room":-5,
                "number_of_private_rooms_per_user":2147483648,"total_number_of_public_rooms":-2147483648,
                "total_number_of_text_messages":true,"total_number_of_attachments":3.0})",
            NoDirs
                + "m_totalNumberOfUsers=0, m_minUsersInPublicRoom=0, m_maxUsersInPublicRoom=-5, "
                  "m_numberOfPrivateRoomsPerUser=0, m_totalNumberOfPublicRooms=-2147483648, "
                  "m_totalNumberOfTextMessages=0, m_totalNumberOfAttachments=3" },
        // A non-string entry is the folder itself; an absolute one is still
        // placed below the configuration's folder.
        ConfigCase { "DirectoryEntries", R"({"characters_dirs":["a",7,"/abs"],"texts_dirs":"t"})",
            "m_charactersDirs=<base>/a, <base>/, <base>//abs, m_publicRoomNamesDirs=, m_textsDirs=, "
            "m_attachmentsDirs=, m_totalNumberOfUsers=0, m_minUsersInPublicRoom=0, m_maxUsersInPublicRoom=0, "
            "m_numberOfPrivateRoomsPerUser=0, m_totalNumberOfPublicRooms=0, m_totalNumberOfTextMessages=0, "
            "m_totalNumberOfAttachments=0" }),
    [](const auto& info) { return std::string(info.param.name); });

// A missing file, a folder and malformed JSON each make the context constructor throw
// TestDataFillerConfigError. A folder counts as not found.
TEST(ConfigFileFailureTest, MissingBadAndDirectoryPathsThrowAfterTheirCriticalLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bad = writeFile(dir.path(), QStringLiteral("bad.json"), "{\"a\":");
    const QString missing = dir.filePath(QStringLiteral("missing.json"));
    struct Case
    {
        QString path;
        QString critical;
    };
    const QList<Case> cases = {
        { missing, QStringLiteral("Test data filler config not found: \"%1\"").arg(missing) },
        { dir.path(), QStringLiteral("Test data filler config not found: \"%1\"").arg(dir.path()) },
        { bad, QStringLiteral("\"Json parse error: ") },
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps the one-line count from carrying over.
        LogCapture log;
        EXPECT_THROW(TestDataFillerContext(c.path, nullptr), TestDataFillerConfigError)
            << c.path.toStdString();
        const QStringList critical = log.texts(QtCriticalMsg);
        ASSERT_EQ(critical.size(), 1) << c.path.toStdString();
        // A parse error's line starts with a quoted "Json parse error: " and is compared by prefix
        // only.
        EXPECT_TRUE(critical.constFirst().startsWith(c.critical)) << critical.constFirst().toStdString();
    }
}

// The percentage appears only for a positive total and uses every count: 717 of 1000 gives 71.70%.
// The rate appears only for a positive elapsed time and counts only items since startStep: 617 in
// 500 ms gives 1234/sec, and 25 in 20 ms gives 1250/sec.
TEST(PopulatorProgressTest, TextHasPercentageOnlyForATotalAndRateOnlyForTime)
{
    struct Case
    {
        qint32 total;
        int createdBefore;
        int createdInStep;
        qint64 elapsed;
        QString text;
    };
    const QList<Case> cases = {
        { 0, 0, 0, 0, QStringLiteral("0 users created;") },
        { 0, 1, 2, 0, QStringLiteral("3 users created;") },
        { 100, 0, 25, 20, QStringLiteral("25 (25.00%) users created; 1250/sec") },
        { 1000, 0, 250, 500, QStringLiteral("250 (25.00%) users created; 500/sec") },
        { 1000, 100, 617, 500, QStringLiteral("717 (71.70%) users created; 1234/sec") },
    };
    for (const Case& c : cases) {
        PopulatorProgress progress(QStringLiteral("users"), c.total);
        for (int i = 0; i < c.createdBefore; ++i) {
            progress.countCreated();
        }
        progress.startStep();
        for (int i = 0; i < c.createdInStep; ++i) {
            progress.countCreated();
        }
        EXPECT_EQ(progress.createdCount(), c.createdBefore + c.createdInStep);
        EXPECT_EQ(progress.toString(c.elapsed), c.text);
    }
}

// No step time is left before startStep, and there is time left right after it.
TEST(PopulatorProgressTest, StepBudgetEndsAfterOneSecond)
{
    PopulatorProgress progress(QStringLiteral("users"), 1);
    EXPECT_FALSE(progress.isStepTimeLeft());
    progress.startStep();
    EXPECT_TRUE(progress.isStepTimeLeft());
}

// The user name is the lowercased part before the first '_' or '.': "Anne_Marie_Lee" gives "anne"
// and "_lead" an empty name. The display name is the part before the first '.' with each '_' made
// a space, so "x__y" gives "x  y".
TEST(CharacterTest, NamesFromPictureFiles)
{
    struct Case
    {
        QString fileName;
        QString userName;
        QString displayName;
    };
    const QList<Case> cases = {
        { QStringLiteral("Carl_Smith.jpg"), QStringLiteral("carl"), QStringLiteral("Carl Smith") },
        { QStringLiteral("anna.photo.JPG"), QStringLiteral("anna"), QStringLiteral("anna") },
        { QStringLiteral("Anne_Marie_Lee.jpg"), QStringLiteral("anne"), QStringLiteral("Anne Marie Lee") },
        { QStringLiteral("x__y.jpg"), QStringLiteral("x"), QStringLiteral("x  y") },
        { QStringLiteral("_lead.jpg"), QString(), QStringLiteral(" lead") },
    };
    for (const Case& c : cases) {
        const Character character
            = Character::fromPictureFile(c.fileName, QStringLiteral("/p/") + c.fileName);
        EXPECT_FALSE(character.isNull);
        EXPECT_EQ(character.userName, c.userName) << c.fileName.toStdString();
        EXPECT_EQ(character.displayName, c.displayName) << c.fileName.toStdString();
        EXPECT_EQ(character.pictureFilePath, QStringLiteral("/p/") + c.fileName);
    }
}

// Only files ending in .jpg, in any case and in subfolders, count. "carol.jpeg", "carol.jpg.bak"
// and the folder "dave.jpg" are skipped.
TEST(CharacterSourceTest, TakesJpgFilesOnlyAndCyclesInOneOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.path(), QStringLiteral("c/carl_smith.jpg"), "x");
    writeFile(dir.path(), QStringLiteral("c/deep/Anna.JPG"), "x");
    writeFile(dir.path(), QStringLiteral("c/carol.jpeg"), "x");
    writeFile(dir.path(), QStringLiteral("c/carol.jpg.bak"), "x");
    QDir(dir.path()).mkpath(QStringLiteral("c/dave.jpg"));
    const QString config = writeFile(dir.path(), QStringLiteral("fill.json"), R"({"characters_dirs":["c"]})");

    CharacterSource source(TestDataFillerConfig::fromJsonConfigFile(config));
    QStringList userNames;
    // Four draws over two characters must repeat the first two in the same order.
    for (int i = 0; i < 4; ++i) {
        userNames.append(source.next().userName);
    }
    EXPECT_EQ(QSet<QString>(userNames.begin(), userNames.end()),
        QSet<QString>({ QStringLiteral("carl"), QStringLiteral("anna") }));
    EXPECT_NE(userNames.at(0), userNames.at(1));
    EXPECT_EQ(userNames.mid(2), userNames.mid(0, 2));

    // A configuration without character folders gives a null character.
    EXPECT_TRUE(CharacterSource(TestDataFillerConfig()).next().isNull);
}

// Number 0 means the bare base name. From the first number upward, the first name not yet taken is
// returned and its number written out. "ab" from 0 skips ab, ab1 and ab2 to reach ab3. "cd" from 1
// skips cd1 to reach cd2, and "ef" from 4 gives "ef4", never the bare "ef".
TEST(UniqueUserNameTest, SkipsNumbersWhoseNameIsTaken)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    filler_test::ServerWithoutListener server(dir.path());
    UserEngine* users = server.engine()->userEngine();
    for (const char* name : { "ab", "ab1", "ab2", "cd1" }) {
        // Only the names matter here. The ids come from nextUserId so each is distinct.
        users->createUser(User(users->nextUserId(), QString::fromLatin1(name), QString(), UserStatus::Active,
            false, UserProperties(), 1, 1));
    }
    struct Case
    {
        QString base;
        qint32 first;
        QString userName;
        qint32 number;
    };
    const QList<Case> cases = {
        { QStringLiteral("ab"), 0, QStringLiteral("ab3"), 3 },
        { QStringLiteral("ab"), 1, QStringLiteral("ab3"), 3 },
        { QStringLiteral("cd"), 0, QStringLiteral("cd"), 0 },
        { QStringLiteral("cd"), 1, QStringLiteral("cd2"), 2 },
        { QStringLiteral("ef"), 4, QStringLiteral("ef4"), 4 },
    };
    for (const Case& c : cases) {
        qint32 number = -1;
        EXPECT_EQ(UserPopulator::uniqueUserName(server.engine(), c.base, c.first, &number), c.userName);
        EXPECT_EQ(number, c.number) << c.base.toStdString();
    }
}

// The target is n·k/2 rounded down, capped at the n(n−1)/2 possible pairs, and 0 for fewer than
// two users or k ≤ 0. For example, 5·3/2 = 7 and 4·10/2 = 20 capped at 6. 200000·100000/2 = 10^10
// overflows 32 bits.
TEST(PrivateRoomPairsTest, TargetCounts)
{
    struct Case
    {
        qint64 n;
        qint64 k;
        qint32 target;
    };
    const QList<Case> cases = {
        { 4, 1, 2 },
        { 4, 10, 6 },
        { 1, 5, 0 },
        { 0, 5, 0 },
        { 5, 0, 0 },
        { 5, -3, 0 },
        { 5, 3, 7 },
        // Past 32 bits the target is the largest 32-bit number.
        { 200000, 100000, 2147483647 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrivateRoomPopulator::targetPairCount(c.n, c.k), c.target) << c.n << " " << c.k;
    }
}

// Every pair must be ordered first < second, use known ids only and appear once.
void expectDistinctPairsOf(const QList<PrivateRoomPopulator::UserIdPair>& pairs, const QSet<qint64>& ids)
{
    QSet<std::pair<qint64, qint64>> seen;
    for (const auto& pair : pairs) {
        EXPECT_LT(pair.first, pair.second);
        EXPECT_TRUE(ids.contains(pair.first) && ids.contains(pair.second));
        EXPECT_FALSE(seen.contains(pair)) << pair.first << "-" << pair.second;
        seen.insert(pair);
    }
}

TEST(PrivateRoomPairsTest, DistinctPairsBelowAndAboveHalfOfAll)
{
    QList<qint64> ids;
    // Ids 30, 33, …, 117 are not consecutive, so the pairing cannot treat ids as indices.
    for (qint64 id = 10; id < 40; ++id) {
        ids.append(id * 3);
    }
    const QSet<qint64> idSet(ids.begin(), ids.end());
    // 30 users: 435 pairs; k = 4 wants 60, k = 25 wants 375 of them.
    for (const qint64 k : { 4, 25, 29, 1000 }) {
        const auto pairs = PrivateRoomPopulator::randomPairs(ids, k);
        EXPECT_EQ(pairs.size(), PrivateRoomPopulator::targetPairCount(30, k)) << k;
        expectDistinctPairsOf(pairs, idSet);
    }
    // A single user has no pair.
    EXPECT_TRUE(PrivateRoomPopulator::randomPairs({ 7 }, 3).isEmpty());
}

TEST(PrivateRoomPairsTest, NearlyAllPairsOfManyUsersAreChosenQuickly)
{
    // Drawing 1,998,000 of 1,999,000 pairs one by one would take tens of
    // millions of draws at the end; leaving out 1,000 takes about 1,000.
    QList<qint64> ids;
    for (qint64 id = 1; id <= 2000; ++id) {
        ids.append(id);
    }
    // The thread's CPU time, not the clock's: on a loaded machine the
    // scheduler alone stretches the call past any bound that would still
    // tell the two apart.
    const auto cpuMillis = [] {
        // CLOCK_THREAD_CPUTIME_ID counts only the CPU time of the calling thread.
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    const qint64 cpuBefore = cpuMillis();
    const auto pairs = PrivateRoomPopulator::randomPairs(ids, 1998);
    EXPECT_LT(cpuMillis() - cpuBefore, 20000);
    ASSERT_EQ(pairs.size(), 1998000);
    QSet<qint64> keys;
    keys.reserve(pairs.size());
    for (const auto& pair : pairs) {
        ASSERT_LT(pair.first, pair.second);
        // The key first × 10000 + second is unique because second ≤ 2000 < 10000.
        keys.insert(pair.first * 10000 + pair.second);
    }
    EXPECT_EQ(keys.size(), pairs.size());
}

// Only .txt files in any case are read. "\r\n" endings are stripped and empty lines dropped, but
// the whitespace-only line "  " stays a name, which makes three names.
TEST(PublicRoomNamesTest, RepeatedShuffledAndCut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.path(), QStringLiteral("n/a.TXT"), "Alpha\r\n\r\nBeta\n  \n");
    writeFile(dir.path(), QStringLiteral("n/b.md"), "Ignored\n");
    const QStringList dirs = { dir.filePath(QStringLiteral("n")) };

    const QStringList seven = PublicRoomPopulator::publicRoomNames(dirs, 7);
    ASSERT_EQ(seven.size(), 7);
    // Three names doubled to twelve and cut: each two or three times.
    for (const QString& name : { QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("  ") }) {
        EXPECT_GE(seven.count(name), 1) << name.toStdString();
        EXPECT_LE(seven.count(name), 3) << name.toStdString();
    }
    EXPECT_EQ(PublicRoomPopulator::publicRoomNames(dirs, 2).size(), 2);
    // Zero or negative counts and a missing folder each give no names.
    EXPECT_TRUE(PublicRoomPopulator::publicRoomNames(dirs, 0).isEmpty());
    EXPECT_TRUE(PublicRoomPopulator::publicRoomNames(dirs, -3).isEmpty());
    EXPECT_TRUE(PublicRoomPopulator::publicRoomNames({ dir.filePath(QStringLiteral("none")) }, 5).isEmpty());
}

// Negative bounds become 0, and a minimum above the maximum gives a range of just the minimum.
TEST(PublicRoomNamesTest, MemberCountRange)
{
    using Range = std::pair<qint32, qint32>;
    EXPECT_EQ(PublicRoomPopulator::memberCountRange(5, 20), Range(5, 20));
    EXPECT_EQ(PublicRoomPopulator::memberCountRange(-3, 2), Range(0, 2));
    EXPECT_EQ(PublicRoomPopulator::memberCountRange(3, 1), Range(3, 3));
    EXPECT_EQ(PublicRoomPopulator::memberCountRange(-3, -7), Range(0, 0));
}

// Files to write and the texts that successive nextText calls must return.
struct TextSourceCase
{
    const char* name;
    QList<std::pair<QString, QByteArray>> files;
    QStringList texts;
};

class TextSourceTest : public ::testing::TestWithParam<TextSourceCase>
{
};

TEST_P(TextSourceTest, GivesTheTextsInOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath(QStringLiteral("t"));
    for (const auto& [name, content] : GetParam().files) {
        writeFile(dir.filePath(QStringLiteral("t")), name, content);
    }
    // The source reads the folder written above, one text per nextText call.
    TextSource source({ dir.filePath(QStringLiteral("t")) });
    QStringList texts;
    for (qsizetype i = 0; i < GetParam().texts.size(); ++i) {
        texts.append(source.nextText());
    }
    EXPECT_EQ(texts, GetParam().texts);
}

// Each repeat is one whitespace-only line.
QByteArray blankLines(int count)
{
    return QByteArray(" \t\n").repeated(count);
}

// Lines are trimmed and empty ones skipped. After the last line the files are read again from the
// start. Files other than .txt are ignored, and with no file every text is empty.
INSTANTIATE_TEST_SUITE_P(Cases, TextSourceTest,
    ::testing::Values(TextSourceCase { "ReopensAtTheEnd", { { "a.txt", "one\n\n  two  \n" } },
                          { "one", "two", "one", "two" } },
        TextSourceCase { "TxtInAnyCaseOnly", { { "b.TXT", "b\n" }, { "notes.md", "m\n" } }, { "b", "b" } },
        TextSourceCase { "NineBlankLinesAreSkipped", { { "a.txt", blankLines(9) + "x\n" } }, { "x" } },
        // Ten blank lines use up one request; the next goes on with x.
        TextSourceCase {
            "TenBlankLinesGiveAnEmptyText", { { "a.txt", blankLines(10) + "x\n" } }, { "", "x" } },
        TextSourceCase { "NoFileGivesEmptyTexts", {}, { "", "" } }),
    [](const auto& info) { return std::string(info.param.name); });

// The file order depends on RecursiveFileIterator, so the expected texts are built from the same
// walk. Here "1b" has no final newline yet is still a text.
TEST(TextSourceFilesTest, FilesInWalkOrderThenTheFirstAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.path(), QStringLiteral("t/one.txt"), "1a\n1b");
    writeFile(dir.path(), QStringLiteral("t/two.txt"), "2a\n");
    const QStringList dirs = { dir.filePath(QStringLiteral("t")) };
    RecursiveFileIterator walk(dirs);
    QStringList firstLines;
    for (QFileInfo entry = walk.next(); !entry.filePath().isEmpty(); entry = walk.next()) {
        if (entry.isFile()) {
            firstLines.append(
                entry.fileName() == QStringLiteral("one.txt") ? QStringLiteral("1a") : QStringLiteral("2a"));
        }
    }
    ASSERT_EQ(firstLines.size(), 2);
    const QStringList expected = firstLines.constFirst() == QStringLiteral("1a")
        ? QStringList { "1a", "1b", "2a", "1a" }
        : QStringList { "2a", "1a", "1b", "2a" };
    TextSource source(dirs);
    QStringList texts;
    for (int i = 0; i < 4; ++i) {
        texts.append(source.nextText());
    }
    EXPECT_EQ(texts, expected);

    LogCapture log;
    TextSource empty({ dir.filePath(QStringLiteral("none")) });
    // Constructing the source over a missing folder logs exactly this one critical line.
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { QStringLiteral("Cannot open file for reading: \"\"") });
    // A source without files gives an empty text.
    EXPECT_EQ(empty.nextText(), QString());
}

} // namespace
