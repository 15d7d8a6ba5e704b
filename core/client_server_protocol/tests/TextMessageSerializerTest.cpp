/*
 * Checks TextMessageSerializer's two forms: a single message as an ArgList of ten items, and a set
 * as an ArgList whose items are each a ByteArray holding one message form. The helpers build raw
 * message forms, predict list lengths and pull ids. With these the tests probe round trips, null
 * and empty values, the size budget that cuts a list, lenient reads of unknown enum values, and
 * failed reads. Each test captures the log and judges a read both by its result and by the exact
 * lines it leaves there.
 */
#include "impl/TextMessageSerializer.h"

#include "LogCapture.h"
#include "SampleRecords.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using client_server_protocol::TextMessageSerializer;

namespace {

// The ten items of a message form, with the type and markup items given.
template <typename Type, typename Markup> ArgList messageArgs(qint64 id, Type type, Markup markup)
{
    // Items in order: id, three fixed Int64 values, type, markup, text "t", default properties
    // bytes, then 1 and 2. LenientReads expects the text back as "t" and the last value back as
    // lastModifiedUtcMillis.
    return argsOf(id, qint64(11), qint64(22), qint64(0), type, markup, QString("t"),
        TextMessageProperties().toByteArray(), qint64(1), qint64(2));
}

// One ByteArray item of the list form per message form.
qsizetype itemLength(const TextMessage& textMessage)
{
    // Adds five bytes of per-item overhead to the message's own form. BudgetBoundaries sums these
    // to predict each cut, and its unlimited-budget assertion checks that the sum equals the real
    // list length.
    return 5 + TextMessageSerializer::toByteArray(textMessage).size();
}

// Returns ids in the set's iteration order, so tests can compare contents and order without
// comparing whole messages.
QList<qint64> messageIds(const TextMessageSet& set)
{
    QList<qint64> result;
    for (const TextMessage& m : set) {
        result.append(m.textMessageId());
    }
    return result;
}

} // namespace

TEST(TextMessageSerializerTest, RoundTrip)
{
    // The non-ASCII characters must survive the write and the read unchanged.
    const TextMessage written = sampleTextMessage(5, "Grüße ✓");
    TextMessage read;
    LogCapture log;
    ASSERT_TRUE(TextMessageSerializer::fromByteArray(TextMessageSerializer::toByteArray(written), &read));
    EXPECT_EQ(read, written);

    // The set is built out of id order. Comparing textMessages() checks that reading yields the
    // same sequence the set itself gives. The 1 << 20 budget is large enough that nothing is cut.
    const TextMessageSet set({ sampleTextMessage(9), sampleTextMessage(2), sampleTextMessage(5) });
    TextMessageSet readSet;
    ASSERT_TRUE(
        TextMessageSerializer::fromByteArray(TextMessageSerializer::toByteArray(set, 1 << 20), &readSet));
    EXPECT_EQ(readSet.textMessages(), set.textMessages());
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(TextMessageSerializerTest, NullAndEmptyValues)
{
    EXPECT_TRUE(TextMessageSerializer::toByteArray(TextMessage()).isEmpty());
    // Starting at -1 proves that the count is written even when nothing is serialized.
    int count = -1;
    EXPECT_TRUE(TextMessageSerializer::toByteArray(TextMessageSet(), 100, &count).isEmpty());
    EXPECT_EQ(count, 0);

    LogCapture log;
    // Preloaded so the test shows that reading empty bytes resets the output to null instead of
    // leaving it alone. The set below is checked the same way.
    TextMessage read = sampleTextMessage(1);
    ASSERT_TRUE(TextMessageSerializer::fromByteArray(QByteArray(), &read));
    EXPECT_TRUE(read.isNull());
    TextMessageSet readSet({ sampleTextMessage(1) });
    ASSERT_TRUE(TextMessageSerializer::fromByteArray(QByteArray(), &readSet));
    EXPECT_TRUE(readSet.isEmpty());

    // A null message inside a set travels as an empty item and comes back
    // null, with id 0.
    const QByteArray withNull
        = TextMessageSerializer::toByteArray(TextMessageSet({ TextMessage(), sampleTextMessage(4) }), 1000);
    ArgList items;
    // Unpacks the set form by hand to see that the null message's item is an empty ByteArray.
    ASSERT_TRUE(ArgList::fromByteArray(withNull, &items));
    QByteArray first;
    ASSERT_TRUE(items.get(0, &first));
    EXPECT_TRUE(first.isEmpty());
    ASSERT_TRUE(TextMessageSerializer::fromByteArray(withNull, &readSet));
    ASSERT_EQ(readSet.size(), 2);
    EXPECT_TRUE(readSet.textMessages()[0].isNull());
    // The null message reads back with id 0 and keeps its place before message 4.
    EXPECT_EQ(messageIds(readSet), (QList<qint64> { 0, 4 }));
    EXPECT_TRUE(log.texts().isEmpty());
}

// The list is cut after the last message that fits: a length equal to the
// budget fits, one byte more does not, and the first message that does not
// fit ends the list even if smaller ones follow.
TEST(TextMessageSerializerTest, BudgetBoundaries)
{
    // The second message carries 300 characters of text, which makes it much larger than its
    // neighbours. A budget can then fit the third message but not the second.
    const TextMessageSet set(
        { sampleTextMessage(1), sampleTextMessage(2, QString(300, 'x')), sampleTextMessage(3) });
    const qsizetype one = itemLength(set.textMessages()[0]);
    const qsizetype two = one + itemLength(set.textMessages()[1]);
    const qsizetype all = two + itemLength(set.textMessages()[2]);
    ASSERT_EQ(TextMessageSerializer::toByteArray(set, INT_MAX).size(), all);
    struct Case
    {
        int maxSize;
        int count;
        qsizetype length;
    };
    // Each row gives a budget, the expected count and the expected length. For example, a budget
    // of all - 1 leaves out the third message, giving count 2 and length two. Zero and negative
    // budgets write nothing.
    const QList<Case> cases = {
        { int(all), 3, all },
        { int(all - 1), 2, two },
        { int(two), 2, two },
        { int(two - 1), 1, one },
        // The large second message does not fit; the small third one would,
        // but the cut never skips.
        { int(one + itemLength(set.textMessages()[2])), 1, one },
        { int(one), 1, one },
        { int(one - 1), 0, 0 },
        { 0, 0, 0 },
        { -1, 0, 0 },
        { INT_MIN, 0, 0 },
    };
    for (const Case& c : cases) {
        int count = -1;
        const QByteArray bytes = TextMessageSerializer::toByteArray(set, c.maxSize, &count);
        EXPECT_EQ(count, c.count) << c.maxSize;
        EXPECT_EQ(bytes.size(), c.length) << c.maxSize;
        // Without a count the bytes are the same.
        EXPECT_EQ(TextMessageSerializer::toByteArray(set, c.maxSize), bytes) << c.maxSize;
        // What was written is a prefix of the set, in set order.
        TextMessageSet read;
        ASSERT_TRUE(TextMessageSerializer::fromByteArray(bytes, &read));
        // first(c.count) is the expected prefix, so the order of what was kept is checked along
        // with its number.
        EXPECT_EQ(read.textMessages(), set.textMessages().first(c.count)) << c.maxSize;
    }
}

TEST(TextMessageSerializerTest, FrameBudgetWarnsAboutWhatWasLeftOut)
{
    // Each large text is a third of the frame size in characters. The test expects two such
    // messages to fit and the third not to.
    const QString large(TextMessageSerializer::MaxListSizeInFrame / 3, 'y');
    const TextMessageSet set({ sampleTextMessage(1, large), sampleTextMessage(2, large),
        sampleTextMessage(3, large), sampleTextMessage(4) });
    LogCapture log;
    const QByteArray bytes = TextMessageSerializer::toByteArrayWithinFrame(set);
    EXPECT_LE(bytes.size(), TextMessageSerializer::MaxListSizeInFrame);
    TextMessageSet read;
    ASSERT_TRUE(TextMessageSerializer::fromByteArray(bytes, &read));
    // The small fourth message is left out as well, because the cut stops at the first message
    // that does not fit.
    EXPECT_EQ(messageIds(read), (QList<qint64> { 1, 2 }));
    // The warning counts every message left out, here messages 3 and 4.
    EXPECT_EQ(log.texts(QtWarningMsg),
        QStringList { "2 TextMessages were not serialized due to buffer overflow." });

    LogCapture quiet;
    // Two small messages fit the frame: the length is exactly their summed item lengths, and no
    // line is logged.
    EXPECT_EQ(TextMessageSerializer::toByteArrayWithinFrame(
                  TextMessageSet({ sampleTextMessage(1), sampleTextMessage(2) }))
                  .size(),
        itemLength(sampleTextMessage(1)) + itemLength(sampleTextMessage(2)));
    EXPECT_TRUE(quiet.texts().isEmpty());
}

TEST(TextMessageSerializerTest, LenientReads)
{
    struct Case
    {
        const char* name;
        ArgList args;
        TextMessageType::Value type;
        TextMarkupType::Value markup;
        QStringList log;
    };
    // Rows pair raw type and markup values with the enum values expected back. An unknown type or
    // markup falls back to Regular or TextPlain with one critical line. An extra eleventh item is
    // ignored without any line.
    const QList<Case> cases = {
        { "type 7", messageArgs(1, qint16(7), qint8(2)), TextMessageType::Regular, TextMarkupType::TextHtml,
            { "Unexpected value: 7" } },
        { "markup 0", messageArgs(1, qint16(512), qint8(0)), TextMessageType::Meeting,
            TextMarkupType::TextPlain, { "Unexpected value: 0" } },
        { "eleventh item",
            [] {
                ArgList args = messageArgs(1, qint16(256), qint8(5));
                args.append(QString("extra"));
                return args;
            }(),
            TextMessageType::Issue, TextMarkupType::TextLatex, {} },
    };
    for (const Case& c : cases) {
        TextMessage read;
        LogCapture log;
        // Unknown enum values do not fail the read: every row must parse to a non-null message
        // with its other items intact.
        ASSERT_TRUE(TextMessageSerializer::fromByteArray(c.args.toByteArray(), &read)) << c.name;
        EXPECT_FALSE(read.isNull()) << c.name;
        EXPECT_EQ(read.textMessageType(), c.type) << c.name;
        EXPECT_EQ(read.textMarkupType(), c.markup) << c.name;
        EXPECT_EQ(read.text(), "t") << c.name;
        EXPECT_EQ(read.lastModifiedUtcMillis(), 2) << c.name;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.log) << c.name;
    }

    // Two items with one id: the set keeps one.
    const QByteArray twice = argsOf(TextMessageSerializer::toByteArray(sampleTextMessage(6)),
        TextMessageSerializer::toByteArray(sampleTextMessage(6, "again")))
                                 .toByteArray();
    TextMessageSet set;
    ASSERT_TRUE(TextMessageSerializer::fromByteArray(twice, &set));
    // Duplicate ids collapse to one entry. Only the id is checked, not which of the two texts is
    // kept.
    EXPECT_EQ(messageIds(set), QList<qint64> { 6 });
}

TEST(TextMessageSerializerTest, FailuresLeaveTheOutputAlone)
{
    const QByteArray good = TextMessageSerializer::toByteArray(sampleTextMessage(3));
    struct Case
    {
        const char* name;
        QByteArray bytes;
        QString line;
    };
    // Each row breaks the message form in one way: an Int32 where the qint16 type belongs, a
    // missing tenth item, or bytes that are no ArgList. Each must log exactly one quoted critical
    // line.
    const QList<Case> messageCases = {
        { "type item an Int32", messageArgs(1, qint32(0), qint8(1)).toByteArray(),
            "Cannot read qint16 by index 4" },
        { "nine items",
            argsOf(qint64(1), qint64(2), qint64(3), qint64(4), qint16(0), qint8(1), QString("t"),
                QByteArray(), qint64(5))
                .toByteArray(),
            "Cannot read qint64 by index 9" },
        { "no list", QByteArray::fromHex("ff"), "Cannot create ArgList from QByteArray" },
    };
    for (const Case& c : messageCases) {
        TextMessage kept = sampleTextMessage(1);
        LogCapture log;
        EXPECT_FALSE(TextMessageSerializer::fromByteArray(c.bytes, &kept)) << c.name;
        EXPECT_EQ(kept, sampleTextMessage(1)) << c.name;
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { quoted(c.line) }) << c.name;
    }

    // Each row puts a valid message form first and then a broken second item, so the failure comes
    // after one message has already been read.
    const QList<Case> listCases = {
        { "item not a ByteArray", argsOf(good, qint64(4)).toByteArray(),
            "Cannot read QByteArray by index 1" },
        { "item no message form", argsOf(good, QByteArray::fromHex("ff")).toByteArray(),
            "Cannot create ArgList from QByteArray" },
        { "item of one Int64", argsOf(good, argsOf(qint64(4)).toByteArray()).toByteArray(),
            "Cannot read qint64 by index 1" },
        { "no list", QByteArray::fromHex("ff"), "Cannot create ArgList from QByteArray" },
    };
    for (const Case& c : listCases) {
        TextMessageSet kept({ sampleTextMessage(1) });
        LogCapture log;
        EXPECT_FALSE(TextMessageSerializer::fromByteArray(c.bytes, &kept)) << c.name;
        // Only id 1 remains, not 3: the message read from the first item is not committed when a
        // later item fails.
        EXPECT_EQ(messageIds(kept), QList<qint64> { 1 }) << c.name;
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { quoted(c.line) }) << c.name;
    }
}
