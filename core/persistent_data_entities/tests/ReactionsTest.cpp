#include "serialization/ArgList.h"
#include "text_message/TextMessageUserReactions.h"

#include "EntityTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

struct StoredEntry
{
    qint64 userId;
    qint64 utcMillis;
};

struct StoredGroup
{
    QString text;
    QList<StoredEntry> entries;
};

// The stored form written out item by item, independent of the writer.
QByteArray storedForm(const QList<StoredGroup>& groups)
{
    ArgList args;
    args.append(qint32(groups.size()));
    for (const StoredGroup& group : groups) {
        args.append(group.text);
        args.append(qint32(group.entries.size()));
        for (const StoredEntry& entry : group.entries) {
            args.append(entry.userId);
            args.append(entry.utcMillis);
        }
    }
    return args.toByteArray();
}

// "text:user@time user@time | text:..." for compact expectations.
QString layout(const TextMessageUserReactions& reactions)
{
    QStringList groups;
    for (const TextMessageUserReactions::Group& group : reactions.groups()) {
        QStringList entries;
        for (const TextMessageUserReaction& e : group) {
            entries.append(QString::number(e.userId) + "@" + QString::number(e.utcMillis));
        }
        groups.append(
            (group.isEmpty() ? QString() : group.first().reactionUnicodeText) + ":" + entries.join(" "));
    }
    return groups.join(" | ");
}

TEST(ReactionsTest, EmptyValueIsEmptyBytes)
{
    LogCapture log;
    EXPECT_TRUE(TextMessageUserReactions().toByteArray().isEmpty());
    EXPECT_TRUE(TextMessageUserReactions::fromByteArray(QByteArray()).isEmpty());
    // A stored count of 0 reads as the empty value, which writes as no bytes.
    const TextMessageUserReactions zero = TextMessageUserReactions::fromByteArray(storedForm({}));
    EXPECT_TRUE(zero.isEmpty());
    EXPECT_TRUE(zero.toByteArray().isEmpty());
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(ReactionsTest, WrittenForm)
{
    TextMessageUserReactions reactions;
    reactions.setUserReaction(7, "A", 1);
    reactions.setUserReaction(8, QString::fromUtf8("👍"), 2);
    reactions.setUserReaction(9, QString::fromUtf8("👍"), 3);
    const QByteArray bytes = reactions.toByteArray();
    EXPECT_EQ(
        bytes, storedForm({ { QString::fromUtf8("👍"), { { 8, 2 }, { 9, 3 } } }, { "A", { { 7, 1 } } } }));
    EXPECT_EQ(bytes.left(14).toHex(' '), "06 02 00 00 00 1a 04 00 00 00 f0 9f 91 8d");
    EXPECT_EQ(TextMessageUserReactions::fromByteArray(bytes), reactions);
}

TEST(ReactionsTest, ReadingKeepsTheStoredGroupOrder)
{
    struct Case
    {
        const char* what;
        QList<StoredGroup> stored;
        QString expected;
    };
    const Case cases[] = {
        { "smaller group first stays first", { { "A", { { 7, 1 } } }, { "B", { { 8, 2 }, { 9, 3 } } } },
            "A:7@1 | B:8@2 9@3" },
        { "entries sorted by time", { { "A", { { 7, 30 }, { 8, 20 }, { 9, 10 } } } }, "A:9@10 8@20 7@30" },
        { "negative user dropped, empty group kept", { { "A", { { -1, 5 } } }, { "B", { { 8, 2 } } } },
            ": | B:8@2" },
        { "a user in two groups stays in both", { { "A", { { 7, 1 } } }, { "B", { { 7, 2 } } } },
            "A:7@1 | B:7@2" },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(layout(TextMessageUserReactions::fromByteArray(storedForm(c.stored))), c.expected)
            << c.what;
        EXPECT_TRUE(log.texts().isEmpty()) << c.what;
    }

    // An empty group writes as the empty text with a count of 0.
    const TextMessageUserReactions withEmpty
        = TextMessageUserReactions::fromByteArray(storedForm({ { "A", { { -1, 5 } } } }));
    EXPECT_EQ(withEmpty.toByteArray(), storedForm({ { "", {} } }));
    EXPECT_EQ(TextMessageUserReactions::fromByteArray(withEmpty.toByteArray()), withEmpty);
}

TEST(ReactionsTest, DamagedBytesGiveTheEmptyValueAndOneLine)
{
    ArgList countOnly;
    countOnly.append(qint32(1));
    countOnly.append(QString("A"));
    ArgList hugeCount;
    hugeCount.append(qint32(0x7fffffff));
    ArgList negative;
    negative.append(qint32(-5));
    ArgList negativeEntries;
    negativeEntries.append(qint32(1));
    negativeEntries.append(QString("A"));
    negativeEntries.append(qint32(-1));

    struct Case
    {
        const char* what;
        QByteArray bytes;
        QString expected;
        QStringList criticalLines;
    };
    const Case cases[] = {
        { "entry count missing", countOnly.toByteArray(), "", { "\"Cannot read qint32 by index 2\"" } },
        { "count far beyond the items", hugeCount.toByteArray(), "",
            { "\"Cannot read QString by index 1\"" } },
        { "no list", QByteArray("\xff\x01", 2), "", { "\"Cannot create ArgList from QByteArray\"" } },
        { "entry cut short", storedForm({ { "A", { { 7, 1 } } } }).chopped(9), "",
            { "\"Cannot read qint64 by index 4\"" } },
        { "negative group count", negative.toByteArray(), "", {} },
        { "negative entry count", negativeEntries.toByteArray(), ":", {} },
    };
    for (const Case& c : cases) {
        LogCapture log;
        const TextMessageUserReactions read = TextMessageUserReactions::fromByteArray(c.bytes);
        EXPECT_EQ(layout(read), c.expected) << c.what;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.criticalLines) << c.what;
    }
}

TEST(ReactionsTest, SetUserReactionScenario)
{
    TextMessageUserReactions r;
    r.setUserReaction(7, "A", 1);
    r.setUserReaction(8, "B", 2);
    r.setUserReaction(9, "B", 3);
    EXPECT_EQ(layout(r), "B:8@2 9@3 | A:7@1");

    // Another text moves the user; the emptied group goes.
    r.setUserReaction(7, "B", 4);
    EXPECT_EQ(layout(r), "B:8@2 9@3 7@4");

    // The same text again takes the reaction back.
    r.setUserReaction(7, "B", 5);
    EXPECT_EQ(layout(r), "B:8@2 9@3");

    // A new entry goes before entries of the same or a later time.
    r.setUserReaction(10, "B", 3);
    EXPECT_EQ(layout(r), "B:8@2 10@3 9@3");

    // The empty text removes wherever the entry is; unknown users and negative
    // ids change nothing.
    const TextMessageUserReactions before = r;
    r.setUserReaction(11, QString(), 6);
    r.setUserReaction(-1, "B", 6);
    r.setUserReaction(-1, QString(), 6);
    EXPECT_EQ(r, before);
    r.setUserReaction(10, QString(), 6);
    EXPECT_EQ(layout(r), "B:8@2 9@3");

    // Texts compare exactly.
    r.setUserReaction(12, "b", 7);
    EXPECT_EQ(layout(r), "B:8@2 9@3 | b:12@7");
}

TEST(ReactionsTest, ChangingTidiesStoredGroups)
{
    // Stored out of order, with an empty group: the next change drops the
    // empty group and orders by size, largest first.
    TextMessageUserReactions r
        = TextMessageUserReactions::fromByteArray(storedForm({ { "A", { { 1, 1 } } }, { "X", { { -1, 1 } } },
            { "C", { { 2, 1 }, { 3, 2 }, { 4, 3 } } }, { "B", { { 5, 1 }, { 6, 2 } } } }));
    r.setUserReaction(99, "D", 10);
    EXPECT_EQ(layout(r), "C:2@1 3@2 4@3 | B:5@1 6@2 | A:1@1 | D:99@10");

    // A user stored in two groups leaves the first one found; the second entry
    // stays until that user changes again.
    TextMessageUserReactions twice = TextMessageUserReactions::fromByteArray(
        storedForm({ { "A", { { 7, 1 } } }, { "B", { { 7, 2 }, { 8, 3 } } } }));
    twice.setUserReaction(7, "B", 4);
    EXPECT_EQ(layout(twice), "B:8@3 7@4");
}

TEST(ReactionsTest, EntryEquality)
{
    const TextMessageUserReaction a { "A", 1, 2 };
    EXPECT_EQ(a, (TextMessageUserReaction { "A", 1, 2 }));
    EXPECT_NE(a, (TextMessageUserReaction { "A", 1, 3 }));
    EXPECT_NE(a, (TextMessageUserReaction { "a", 1, 2 }));
    // Null entries are equal however they differ.
    EXPECT_EQ((TextMessageUserReaction { QString(), 1, 2 }), (TextMessageUserReaction { "A", -1, 9 }));
    EXPECT_TRUE((TextMessageUserReaction { QString(), 1, 2 }).isNull());
    EXPECT_FALSE((TextMessageUserReaction { "", 1, 2 }).isNull());
}

} // namespace
