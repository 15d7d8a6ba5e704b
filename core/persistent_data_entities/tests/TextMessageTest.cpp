/*
 * Tests TextMessage and its parts. TextMessageProperties is stored as an ArgMap with one key per
 * field, 1 to 9, and its reader falls back key by key. It logs on bad enumeration values, a
 * wrong-length duration and damaged reactions. The read timestamps and the DateTimeDuration inside
 * it use raw forms built from 16-byte records. readTimestampsFromByteArray and
 * readerIdsFromByteArray can pull the timestamps out of a whole properties blob. TextMessage
 * itself is checked for its text form, equality, hasSameIds, isInDiscussion and markAsModifiedBy.
 */
#include "text_message/TextMessage.h"
#include "serialization/ArgMap.h"

#include "EntityTestSupport.h"
#include "LogCapture.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

TextMessageProperties fullProperties()
{
    // Sets every field to a non-default value. The read timestamps are inserted with user 7 first,
    // so the ascending order 2 before 7 in text and bytes comes from the record itself.
    TextMessageProperties p;
    p.setPriority(TextMessagePriority::Blocker);
    p.setLastEditedUtcMillis(1234);
    TextMessageReadTimestamps read;
    read.insert(7, 1000);
    read.insert(2, 500);
    p.setTextMessageReadTimestamps(read);
    p.setIssueType(IssueType::MergeRequest);
    p.setIssueStatus(IssueStatus::Declined);
    p.setIssueAssignees({ 3, 9 });
    p.setDateTimeDuration(DateTimeDuration(1000, 3600000));
    p.setRepliedToTextMessageId(42);
    TextMessageUserReactions reactions;
    reactions.setUserReaction(7, "A", 10);
    p.setTextMessageUserReactions(reactions);
    return p;
}

TEST(TextMessagePropertiesTest, EveryKeyIsWrittenAndReadBack)
{
    // Every key is written even for a default record, and both round trips must stay silent.
    LogCapture log;
    const TextMessageProperties full = fullProperties();
    EXPECT_EQ(TextMessageProperties::fromByteArray(full.toByteArray()), full);
    EXPECT_EQ(
        TextMessageProperties::fromByteArray(TextMessageProperties().toByteArray()), TextMessageProperties());
    EXPECT_TRUE(log.texts().isEmpty());

    ArgMap map;
    // In the default record, Normal priority is stored as 3 and the default issue type and status
    // as 1. The duration and reactions are empty bytes, and the replied-to id is -1.
    ASSERT_TRUE(ArgMap::fromByteArray(TextMessageProperties().toByteArray(), &map));
    EXPECT_EQ(map.keys(), (QList<qint16> { 1, 2, 3, 4, 5, 6, 7, 8, 9 }));
    EXPECT_EQ(map.value(1, qint8(0)), 3);
    EXPECT_EQ(map.value(4, qint8(0)), 1);
    EXPECT_EQ(map.value(5, qint8(0)), 1);
    EXPECT_EQ(map.value(7, QByteArray("x")), QByteArray());
    EXPECT_EQ(map.value(8, qint64(0)), -1);
    EXPECT_EQ(map.value(9, QByteArray("x")), QByteArray());

    ASSERT_TRUE(ArgMap::fromByteArray(full.toByteArray(), &map));
    // Assignees are stored as a list; key 3 holds the raw timestamp bytes, user 2's pair before
    // user 7's, laid out as RawForm checks.
    EXPECT_EQ(map.value(6, QList<qint64>()), (QList<qint64> { 3, 9 }));
    EXPECT_EQ(map.value(3, QByteArray()).toHex(),
        "0200000000000000f4010000000000000700000000000000e803000000000000");
}

TEST(TextMessagePropertiesTest, AbsentAndMistypedKeys)
{
    {
        LogCapture log;
        EXPECT_EQ(TextMessageProperties::fromByteArray(QByteArray()), TextMessageProperties());
        // Priority, issue type and issue status each log their fallback.
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList(3, "Unexpected value: -1"));
    }
    {
        LogCapture log;
        // An empty blob yields a map with every key missing, so the three enumerations log. Bytes
        // that are no ArgMap give the default record with no line at all.
        EXPECT_EQ(TextMessageProperties::fromByteArray(QByteArray("junk")), TextMessageProperties());
        EXPECT_TRUE(log.texts().isEmpty());
    }
    // Keys 1, 4 and 5 present so that only the key under test can log.
    auto blobWith = [](qint16 key, auto value) {
        ArgMap map;
        ArgMap::fromByteArray(TextMessageProperties().toByteArray(), &map);
        map.insert(key, value);
        return map.toByteArray();
    };
    struct Case
    {
        const char* what;
        QByteArray blob;
        std::function<bool(const TextMessageProperties&)> check;
        QStringList criticalLines;
    };
    // A value of the wrong type reads as the key's default. Enumerations stored as qint32 read as
    // -1 and log, while the edit time and reply id fall back to 0 and -1 silently. Repeated
    // assignees come back sorted without repeats, so 5, 3, 5 gives 3, 5. An 8-byte duration is
    // rejected by its length, and the unknown key 10 is ignored.
    const Case cases[] = {
        { "priority as qint32", blobWith(1, qint32(0)),
            [](auto& p) { return p.priority() == TextMessagePriority::Normal; }, { "Unexpected value: -1" } },
        { "priority 9", blobWith(1, qint8(9)),
            [](auto& p) { return p.priority() == TextMessagePriority::Normal; }, { "Unexpected value: 9" } },
        { "issue status 6", blobWith(5, qint8(6)),
            [](auto& p) { return p.issueStatus() == IssueStatus::Backlog; }, { "Unexpected value: 6" } },
        { "edited as qint32", blobWith(2, qint32(5)), [](auto& p) { return p.lastEditedUtcMillis() == 0; },
            {} },
        { "assignees repeated", blobWith(6, QList<qint64> { 5, 3, 5 }),
            [](auto& p) {
                return p.issueAssignees() == QList<qint64> { 3, 5 };
            },
            {} },
        { "reply as qint32", blobWith(8, qint32(4)), [](auto& p) { return p.repliedToTextMessageId() == -1; },
            {} },
        { "meeting of 8 bytes", blobWith(7, QByteArray(8, 0)),
            [](auto& p) { return p.dateTimeDuration().isNull(); }, { "Wrong serializedForm.length() 8" } },
        { "reactions damaged", blobWith(9, QByteArray::fromHex("0601000000")),
            [](auto& p) { return p.textMessageUserReactions().isEmpty(); },
            { "\"Cannot read QString by index 1\"" } },
        { "unknown key", blobWith(10, qint64(1)), [](auto& p) { return p == TextMessageProperties(); }, {} },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_TRUE(c.check(TextMessageProperties::fromByteArray(c.blob))) << c.what;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.criticalLines) << c.what;
    }
}

TEST(TextMessagePropertiesTest, ReadTimestampsAlone)
{
    // Key 3 is read straight from a whole properties blob. Unparsable bytes, or a blob lacking key
    // 3, give an empty set.
    EXPECT_EQ(TextMessageProperties::readTimestampsFromByteArray(fullProperties().toByteArray()),
        fullProperties().textMessageReadTimestamps());
    EXPECT_TRUE(TextMessageProperties::readTimestampsFromByteArray(QByteArray("junk")).isEmpty());
    EXPECT_TRUE(TextMessageProperties::readTimestampsFromByteArray(withKey(1, qint8(3))).isEmpty());
}

// The readers alone, as the pass over every message takes them: the users of
// the read timestamps, ascending, whatever order and repeats the pairs have.
TEST(TextMessagePropertiesTest, ReaderIdsAreTheUsersOfTheReadTimestamps)
{
    // Joins the raw forms of single pairs, each read at 5, so a blob can repeat users and be
    // unsorted.
    const auto pairs = [](std::initializer_list<qint64> userIds) {
        QByteArray bytes;
        for (qint64 userId : userIds) {
            TextMessageReadTimestamps one;
            one.insert(userId, 5);
            bytes += one.toByteArray();
        }
        return bytes;
    };
    struct Case
    {
        const char* what;
        QByteArray blob;
        std::vector<qint64> readerIds;
    };
    const Case cases[] = {
        { "full properties", fullProperties().toByteArray(), { 2, 7 } },
        { "nobody", TextMessageProperties().toByteArray(), {} },
        { "no ArgMap", QByteArray("junk"), {} },
        { "empty blob", QByteArray(), {} },
        { "unsorted and repeated, ragged end", withKey(3, pairs({ 9, -4, 9, 3 }) + QByteArray(7, 1)),
            { -4, 3, 9 } },
        { "timestamps of another type", withKey(3, qint64(16)), {} },
    };
    for (const Case& c : cases) {
        // readerIds starts non-empty, and the expected results lack 42, so the call replaces the
        // vector's contents and does not append.
        std::vector<qint64> readerIds { 42 };
        TextMessageProperties::readerIdsFromByteArray(c.blob, &readerIds);
        EXPECT_EQ(readerIds, c.readerIds) << c.what;
        // The readers must equal the user ids of a full timestamp read, in the same ascending
        // order.
        const QList<qint64> userIds = TextMessageProperties::readTimestampsFromByteArray(c.blob).userIds();
        EXPECT_EQ(QList<qint64>(readerIds.cbegin(), readerIds.cend()), userIds) << c.what;
    }
}

TEST(TextMessageReadTimestampsTest, RawForm)
{
    // A pair is 16 bytes, the user id then the read time, each as 8 little-endian bytes. User 2
    // and time 500 give 02 00… followed by f4 01….
    TextMessageReadTimestamps one;
    one.insert(2, 500);
    EXPECT_EQ(one.toByteArray().toHex(' '), "02 00 00 00 00 00 00 00 f4 01 00 00 00 00 00 00");

    TextMessageReadTimestamps two;
    two.insert(7, 1000);
    two.insert(2, 500);
    const QByteArray bytes = two.toByteArray();
    EXPECT_EQ(bytes.size(), 32);
    // Insertion order 7 then 2 still writes user 2's pair first.
    EXPECT_TRUE(bytes.startsWith(one.toByteArray()));
    EXPECT_EQ(two.toString(), "TextMessageReadTimestamps[2:500, 7:1000]");
    EXPECT_EQ(TextMessageReadTimestamps().toString(), "TextMessageReadTimestamps[]");
    EXPECT_TRUE(TextMessageReadTimestamps().toByteArray().isEmpty());

    // A ragged end is dropped; a later pair of the same user wins.
    EXPECT_EQ(TextMessageReadTimestamps::fromByteArray(bytes + QByteArray(8, 1)), two);
    // 31 bytes hold one whole pair, so user 7's cut pair is lost.
    EXPECT_EQ(TextMessageReadTimestamps::fromByteArray(bytes.left(31)).userIds(), QList<qint64> { 2 });
    // Appending user 2's id bytes and time 9 forms a third pair for user 2. That later pair wins,
    // giving read time 9 while users stay unique.
    const TextMessageReadTimestamps later = TextMessageReadTimestamps::fromByteArray(
        bytes + bytes.mid(0, 8) + QByteArray::fromHex("0900000000000000"));
    EXPECT_EQ(later.readUtcMillis(2), 9);
    EXPECT_EQ(later.userIds(), (QList<qint64> { 2, 7 }));
    EXPECT_TRUE(later.contains(7));
    EXPECT_FALSE(later.contains(3));
}

TEST(DateTimeDurationTest, FormAndDebugText)
{
    LogCapture log;
    const DateTimeDuration meeting(1000, 3600000);
    // Sixteen bytes: start millis then duration millis, 8 little-endian bytes each, so 1000 gives
    // e8 03… and 3600000 gives 80 ee 36….
    EXPECT_EQ(meeting.toByteArray().toHex(' '), "e8 03 00 00 00 00 00 00 80 ee 36 00 00 00 00 00");
    EXPECT_EQ(DateTimeDuration::fromByteArray(meeting.toByteArray()), meeting);
    EXPECT_TRUE(DateTimeDuration().toByteArray().isEmpty());
    EXPECT_TRUE(DateTimeDuration::fromByteArray(QByteArray()).isNull());
    // Sixteen zero bytes are a valid, non-null duration starting at 0. Only empty input reads as
    // null without a log line.
    const DateTimeDuration zero = DateTimeDuration::fromByteArray(QByteArray(16, 0));
    EXPECT_FALSE(zero.isNull());
    EXPECT_EQ(zero.dateTimeUtcMillis(), 0);
    EXPECT_TRUE(log.texts().isEmpty());

    // Every other length gives null and one critical line that names the length.
    for (int length : { 8, 15, 17 }) {
        LogCapture wrong;
        EXPECT_TRUE(DateTimeDuration::fromByteArray(QByteArray(length, 1)).isNull());
        EXPECT_EQ(wrong.texts(QtCriticalMsg),
            QStringList { "Wrong serializedForm.length() " + QString::number(length) });
    }

    EXPECT_EQ(DateTimeDuration().toDebugString(), "DateTimeDuration[Null]");
    // The debug text adds the start time in local time in Qt::TextDate form.
    const QString local = QDateTime::fromMSecsSinceEpoch(1000).toLocalTime().toString(Qt::TextDate);
    EXPECT_EQ(meeting.toDebugString(),
        "DateTimeDuration[m_dateTimeUtcMillis=1000 (" + local + "), m_durationMillis=3600000]");
}

TextMessage sampleMessage()
{
    // Id 11, author 5, room 3, parent 0, created 100 and last modified 200, matching the text form
    // below.
    return TextMessage(11, 5, 3, 0, TextMessageType::Issue, TextMarkupType::TextMarkdown, "Hello",
        fullProperties(), 100, 200);
}

TEST(TextMessageTest, NullTextFormAndIds)
{
    const TextMessage null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.toString(), "TextMessage[Null]");
    // A null message defaults to Regular, TextPlain and a replied-to id of -1.
    EXPECT_EQ(null.textMessageType(), TextMessageType::Regular);
    EXPECT_EQ(null.textMarkupType(), TextMarkupType::TextPlain);
    EXPECT_EQ(null.properties().repliedToTextMessageId(), -1);

    const TextMessage message = sampleMessage();
    const QString local = QDateTime::fromMSecsSinceEpoch(1000).toString(Qt::TextDate);
    EXPECT_EQ(message.toString(),
        "TextMessage[m_textMessageId=11, m_userId=5, m_roomId=3, m_parentTextMessageId=0, "
        "m_textMessageType.name()=Issue, m_textMarkupType.name()=TextMarkdown, m_text=Hello, "
        "m_properties=TextMessageProperties[m_priority.name()=Blocker, m_lastEditedUtcMillis=1234, "
        "m_textMessageReadTimestamps=TextMessageReadTimestamps[2:500, 7:1000], "
        "m_issueType.name()=MergeRequest, m_issueStatus.name()=Declined, m_issueAssignees={3,9}, "
        "m_dateTimeDuration.toDebugString()=DateTimeDuration[m_dateTimeUtcMillis=1000 ("
            + local
            + "), m_durationMillis=3600000], m_repliedToTextMessageId=42], "
              "m_createdUtcMillis=100, m_lastModifiedUtcMillis=200]");

    const struct
    {
        qint64 parent;
        bool inDiscussion;
    } parents[] = { { 0, false }, { -1, false }, { 1, true } };
    // Of the parents tried, only 1 puts the message in a discussion, while 0 and -1 do not.
    for (const auto& c : parents) {
        const TextMessage m(1, 1, 1, c.parent, TextMessageType::Regular, TextMarkupType::TextPlain, "",
            TextMessageProperties(), 0, 0);
        EXPECT_EQ(m.isInDiscussion(), c.inDiscussion) << c.parent;
    }
    // Id 0 is not a valid message id and id 1 is.
    EXPECT_FALSE(TextMessage::isValidTextMessageId(0));
    EXPECT_TRUE(TextMessage::isValidTextMessageId(1));
}

TEST(TextMessageTest, InequalityAndSameIds)
{
    const TextMessage base = sampleMessage();
    struct Change
    {
        const char* what;
        std::function<TextMessage()> make;
        bool sameIds;
    };
    // Copies base and applies one change, so each case differs from base in a single field.
    auto with = [&base](auto change) {
        TextMessage m = base;
        change(m);
        return m;
    };
    auto build = [](qint64 id, qint64 user, qint64 room, qint64 parent) {
        return TextMessage(id, user, room, parent, TextMessageType::Issue, TextMarkupType::TextMarkdown,
            "Hello", fullProperties(), 100, 200);
    };
    // Changing id, author, room or parent breaks hasSameIds. Changing type, markup, modified time
    // or reactions keeps it. The null message shares none.
    const Change changes[] = {
        { "id", [&] { return build(12, 5, 3, 0); }, false },
        { "author", [&] { return build(11, 6, 3, 0); }, false },
        { "room", [&] { return build(11, 5, 4, 0); }, false },
        { "parent", [&] { return build(11, 5, 3, 1); }, false },
        { "type",
            [&] { return with([](TextMessage& m) { m.setTextMessageType(TextMessageType::Meeting); }); },
            true },
        { "markup",
            [&] { return with([](TextMessage& m) { m.setTextMarkupType(TextMarkupType::TextHtml); }); },
            true },
        { "modified", [&] { return with([](TextMessage& m) { m.setLastModifiedUtcMillis(201); }); }, true },
        { "reactions",
            [&] {
                return with([](TextMessage& m) {
                    // Going through properties() on the non-const copy changes the message itself,
                    // which the inequality check depends on.
                    auto r = m.properties().textMessageUserReactions();
                    r.setUserReaction(8, "A", 11);
                    m.properties().setTextMessageUserReactions(r);
                });
            },
            true },
        { "null flag", [] { return TextMessage(); }, false },
    };
    for (const Change& c : changes) {
        const TextMessage changed = c.make();
        EXPECT_TRUE(changed != base) << c.what;
        EXPECT_EQ(changed.hasSameIds(base), c.sameIds) << c.what;
    }
    // A second sampleMessage() is not unequal to base, so the single changes above are what made
    // each one differ.
    EXPECT_FALSE(sampleMessage() != base);
}

TEST(TextMessageTest, MarkAsModifiedLeavesOnlyTheEditorAsReader)
{
    TextMessage message = sampleMessage();
    TextMessageReadTimestamps read;
    read.insert(3, 10);
    read.insert(4, 20);
    message.properties().setTextMessageReadTimestamps(read);

    // Readers 3 and 4 are dropped, and editor 5 becomes the only reader, read at 777.
    // lastEditedUtcMillis stays at 1234.
    message.markAsModifiedBy(5, 777);
    EXPECT_EQ(message.lastModifiedUtcMillis(), 777);
    EXPECT_EQ(message.properties().textMessageReadTimestamps().userIds(), QList<qint64> { 5 });
    EXPECT_EQ(message.properties().textMessageReadTimestamps().readUtcMillis(5), 777);
    EXPECT_EQ(message.properties().lastEditedUtcMillis(), 1234);

    // Stamped with the current time: the editor's read time is that same time.
    message.markAsModifiedBy(6);
    const TextMessageReadTimestamps& now = message.properties().textMessageReadTimestamps();
    EXPECT_EQ(now.userIds(), QList<qint64> { 6 });
    EXPECT_EQ(now.readUtcMillis(6), message.lastModifiedUtcMillis());
    // The one-argument form stamps the current time, which differs from the earlier 777.
    EXPECT_NE(message.lastModifiedUtcMillis(), 777);
}

} // namespace
