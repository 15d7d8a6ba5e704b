/*
 * Tests DiscussionChart, which keeps for one room the set of main-thread message ids, the comment
 * ids under each main-thread message and each message's creation time. The chart is changed only
 * through its two modifiers, one for insert-or-update and one for delete. The tests check single
 * steps, calls that are refused, a long random sequence compared after every step with a chart
 * rebuilt from scratch, and the byte form together with its failure cases. The helpers build
 * messages in which only the id, the room, the parent and the time vary.
 */
#include "discussion_chart/DiscussionChart.h"
#include "discussion_chart/DiscussionChartSerializer.h"
#include "text_message/TextMessage.h"

#include "EntityTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

// The second argument is fixed at 1 and the text is empty. The given time is passed for both
// trailing time arguments, so an update through this helper changes both of them together.
TextMessage message(qint64 id, qint64 roomId, qint64 parentId, qint64 createdUtcMillis)
{
    return TextMessage(id, 1, roomId, parentId, TextMessageType::Regular, TextMarkupType::TextPlain,
        QString(), TextMessageProperties(), createdUtcMillis, createdUtcMillis);
}

DiscussionChart emptyChart(qint64 roomId)
{
    // Unlike DiscussionChart(), which is null and refuses every modifier call, this chart is not
    // null and is tied to roomId.
    return DiscussionChart(roomId, {}, {}, {});
}

// The chart the storage cache builds from a room's messages: every message
// inserted in ascending id order.
DiscussionChart rebuiltChart(qint64 roomId, const std::map<qint64, TextMessage>& messages)
{
    DiscussionChart chart = emptyChart(roomId);
    for (const auto& [id, m] : messages) {
        // Messages of other rooms are skipped, because the chart would refuse them and log "Wrong
        // roomId".
        if (m.roomId() == roomId)
            chart.onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(m);
    }
    return chart;
}

TEST(DiscussionChartTest, InsertAndDelete)
{
    DiscussionChart chart = emptyChart(7);
    // A comment whose parent is not in yet brings the parent into the main thread.
    chart.onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(message(12, 7, 10, 1200));
    EXPECT_EQ(chart.mainThreadTextMessageIds(), FlatSet<qint64>({ 10 }));
    EXPECT_EQ(chart.discussionTextMessageIds(10), FlatSet<qint64>({ 12 }));
    chart.onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(message(10, 7, 0, 1000));
    // A negative id is accepted, and a negative parent id (-5 here) makes a main-thread message
    // just as 0 does.
    chart.onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(message(-1, 7, -5, 10));

    // The same message again only rewrites its time.
    chart.onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(message(10, 7, 0, 1001));
    EXPECT_EQ(chart.mainThreadTextMessageIds(), FlatSet<qint64>({ -1, 10 }));
    // All three messages have times, and message 10 carries 1001, the time from its latest insert.
    EXPECT_EQ(chart.textMessageIdToCreatedUtcMillis(),
        (QMap<qint64, qint64> { { -1, 10 }, { 10, 1001 }, { 12, 1200 } }));
    EXPECT_TRUE(chart.hasDiscussion(10));
    // A main-thread message without comments has no discussion entry.
    EXPECT_FALSE(chart.hasDiscussion(-1));

    // Deleting a main-thread message keeps the entry of its comments.
    DiscussionChart withoutParent = chart;
    withoutParent.onTextMessageDeleted_usedByDiscussionChartCacheOnly(message(10, 7, 0, 1001));
    EXPECT_EQ(withoutParent.mainThreadTextMessageIds(), FlatSet<qint64>({ -1 }));
    EXPECT_EQ(withoutParent.discussionTextMessageIds(10), FlatSet<qint64>({ 12 }));
    // Only the deleted message's time is dropped; the time of comment 12 stays.
    EXPECT_FALSE(withoutParent.textMessageIdToCreatedUtcMillis().contains(10));

    // Deleting the only comment removes the entry.
    chart.onTextMessageDeleted_usedByDiscussionChartCacheOnly(message(12, 7, 10, 1200));
    EXPECT_FALSE(chart.hasDiscussion(10));
    EXPECT_TRUE(chart.discussionTextMessageIds(10).isEmpty());
    // The parent stays in the main thread after its last comment is gone.
    EXPECT_EQ(chart.mainThreadTextMessageIds(), FlatSet<qint64>({ -1, 10 }));

    // Deleting a comment the chart does not hold changes nothing.
    const DiscussionChart before = chart;
    // Comment 99 sits under a parent the chart knows, while comment 98 sits under parent 55, which
    // the chart has never seen; neither changes anything.
    chart.onTextMessageDeleted_usedByDiscussionChartCacheOnly(message(99, 7, 10, 1));
    chart.onTextMessageDeleted_usedByDiscussionChartCacheOnly(message(98, 7, 55, 1));
    EXPECT_EQ(chart, before);
}

// Each case is tried with both an insert and a delete of a room-7 message. The chart must stay
// equal to its starting copy, and exactly one critical line must be logged.
TEST(DiscussionChartTest, RefusedModifications)
{
    struct Case
    {
        const char* what;
        DiscussionChart chart;
        QString line;
    };
    DiscussionChart room8 = emptyChart(8);
    // Room 8 already holds message 3, so the delete attempt with the same id 3 from room 7 shows
    // that a wrong room cannot remove a message from the chart.
    room8.onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(message(3, 8, 0, 30));
    const QList<Case> cases = {
        { "null chart", DiscussionChart(),
            "The modifier method cannot be called on a null DiscussionChart." },
        { "other room", room8, "Wrong roomId" },
    };
    for (const Case& c : cases) {
        for (bool insert : { true, false }) {
            // A copy is taken, so c.chart stays untouched as the reference for the comparison.
            DiscussionChart chart = c.chart;
            LogCapture log;
            if (insert)
                chart.onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(message(3, 7, 0, 1));
            else
                chart.onTextMessageDeleted_usedByDiscussionChartCacheOnly(message(3, 7, 0, 1));
            EXPECT_EQ(chart, c.chart) << c.what;
            EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { c.line }) << c.what;
        }
    }
}

// Random inserts, updates (time, parent, room) and deletes of a consistent
// two-level tree over two rooms, applied the way the storage cache applies
// them (an update is the delete of the old version, then the insert of the
// new one), must leave each room's chart equal to one rebuilt from the
// messages that survive.
TEST(DiscussionChartTest, ModifierSequencesMatchARebuiltChart)
{
    // The fixed seed makes every run draw the same sequence, so a failing step repeats.
    std::mt19937 random(4242);
    // chance(p) is true for about p draws in every 100.
    const auto chance = [&](int percent) { return int(random() % 100) < percent; };
    std::map<qint64, TextMessage> messages;
    // Only rooms 1 and 2 are ever used, so the charts[] lookups never create an entry for another
    // room.
    QMap<qint64, DiscussionChart> charts { { 1, emptyChart(1) }, { 2, emptyChart(2) } };
    qint64 nextId = 1;

    // The ids come back in ascending order, because std::map iterates by key.
    const auto mainThreadIdsOf = [&](qint64 roomId) {
        QList<qint64> ids;
        for (const auto& [id, m] : messages) {
            if (m.roomId() == roomId && !m.isInDiscussion())
                ids.append(id);
        }
        return ids;
    };
    // This scans every room, because a comment's parent is looked up by id alone.
    const auto hasComments = [&](qint64 parentId) {
        for (const auto& [id, m] : messages) {
            if (m.parentTextMessageId() == parentId)
                return true;
        }
        return false;
    };
    // The list must not be empty, since the draw is taken modulo its size; each caller checks this
    // first.
    const auto pick = [&](const QList<qint64>& ids) { return ids.at(qsizetype(random() % ids.size())); };
    // An update is applied as a delete of the old version followed by an insert of the new one,
    // each on the chart of its own room. A change of room therefore removes the message from one
    // chart and adds it to the other.
    const auto apply = [&](const TextMessage* before, const TextMessage* after) {
        if (before)
            charts[before->roomId()].onTextMessageDeleted_usedByDiscussionChartCacheOnly(*before);
        if (after)
            charts[after->roomId()].onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(*after);
    };

    for (int step = 0; step < 3000; ++step) {
        const qint64 roomId = chance(50) ? 1 : 2;
        const QList<qint64> mainIds = mainThreadIdsOf(roomId);
        const int operation = int(random() % 4);
        // An insert is also forced when no messages exist, so the delete and update branches
        // always have an id to pick.
        if (operation == 0 || messages.empty()) {
            // About 60% of new messages become comments of an existing main-thread message in the
            // same room. The rest get parent 0 or -1, both of which are main-thread.
            const qint64 parentId = !mainIds.isEmpty() && chance(60) ? pick(mainIds) : (chance(50) ? 0 : -1);
            // nextId only ever grows, so every new message gets an id that has not been used
            // before.
            const TextMessage m = message(nextId++, roomId, parentId, qint64(random() % 1000));
            messages[m.textMessageId()] = m;
            apply(nullptr, &m);
        } else {
            QList<qint64> ids;
            for (const auto& [id, m] : messages)
                ids.append(id);
            // The message is copied rather than referenced, because the map entry is overwritten
            // or erased below.
            const TextMessage old = messages.at(pick(ids));
            // Operations 1 to 3 reach this point: 1 deletes and 2 or 3 update, so updates run
            // about twice as often as deletes.
            if (operation == 1) {
                // Delete, comments before their main-thread message.
                if (hasComments(old.textMessageId()))
                    continue;
                messages.erase(old.textMessageId());
                apply(&old, nullptr);
            } else {
                // Update: new time, and perhaps a new place. A message with
                // comments stays a main-thread message of its room.
                qint64 newRoomId = old.roomId();
                qint64 newParentId = old.parentTextMessageId();
                // Only a message without comments is moved. This keeps the tree two levels deep
                // and keeps every comment in its parent's room.
                if (!hasComments(old.textMessageId())) {
                    if (chance(30))
                        newRoomId = newRoomId == 1 ? 2 : 1;
                    QList<qint64> parents = mainThreadIdsOf(newRoomId);
                    // The message itself is removed from the candidates so that it cannot become
                    // its own parent.
                    parents.removeAll(old.textMessageId());
                    newParentId = !parents.isEmpty() && chance(50) ? pick(parents) : 0;
                }
                const TextMessage updated
                    = message(old.textMessageId(), newRoomId, newParentId, qint64(random() % 1000));
                messages[old.textMessageId()] = updated;
                apply(&old, &updated);
            }
        }
        // Both rooms are checked after every step. ASSERT stops the test at the first divergence
        // and names the step where it happened.
        for (qint64 room : { 1, 2 })
            ASSERT_EQ(charts[room], rebuiltChart(room, messages)) << "step " << step << " room " << room;
    }
    // These checks make sure the run really built main threads and discussions in both rooms, and
    // that each final chart survives a round trip through its byte form.
    for (qint64 room : { 1, 2 }) {
        EXPECT_FALSE(charts[room].mainThreadTextMessageIds().isEmpty());
        EXPECT_FALSE(charts[room].discussionIdToTextMessageIds().isEmpty());
        EXPECT_EQ(DiscussionChart::fromByteArray(charts[room].toByteArray()), charts[room]);
    }
}

TEST(DiscussionChartTest, ByteForm)
{
    // The main thread holds -1 and 5, message 5 has the single comment 6, and all three messages
    // have times.
    const DiscussionChart chart(7, FlatSet<qint64>({ -1, 5 }), { { 5, FlatSet<qint64>({ 6 }) } },
        { { -1, 100 }, { 5, 200 }, { 6, 300 } });
    // Written out by hand: room id, main-thread ids, then the two nested lists.
    const QByteArray expected
        = QByteArray::fromHex("08 07 00 00 00 00 00 00 00"
                              "12 02 00 00 00 FF FF FF FF FF FF FF FF 05 00 00 00 00 00 00 00"
                              "18 16 00 00 00"
                              "  08 05 00 00 00 00 00 00 00"
                              "  12 01 00 00 00 06 00 00 00 00 00 00 00"
                              "18 36 00 00 00"
                              "  08 FF FF FF FF FF FF FF FF 08 64 00 00 00 00 00 00 00"
                              "  08 05 00 00 00 00 00 00 00 08 C8 00 00 00 00 00 00 00"
                              "  08 06 00 00 00 00 00 00 00 08 2C 01 00 00 00 00 00 00");
    // The bytes are compared as spaced hex, so a mismatch shows up as readable bytes in the
    // failure output.
    EXPECT_EQ(chart.toByteArray().toHex(' '), expected.toHex(' '));
    LogCapture log;
    EXPECT_EQ(DiscussionChart::fromByteArray(expected), chart);
    // A null chart writes no bytes and empty bytes read back as null, so the null chart
    // round-trips.
    EXPECT_TRUE(DiscussionChart().toByteArray().isEmpty());
    EXPECT_TRUE(DiscussionChart::fromByteArray(QByteArray()).isNull());
    // Reading valid bytes must not log anything.
    EXPECT_TRUE(log.texts().isEmpty());

    // Repeated main-thread ids read back as a set.
    QByteArray repeated = expected;
    repeated.replace(
        9, 21, QByteArray::fromHex("12 03 00 00 00 05 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00"));
    repeated.insert(30, QByteArray::fromHex("05 00 00 00 00 00 00 00"));
    EXPECT_EQ(DiscussionChart::fromByteArray(repeated).mainThreadTextMessageIds(), FlatSet<qint64>({ 3, 5 }));
}

// Every malformed input must give the null chart and one critical line that names the read which
// failed.
TEST(DiscussionChartTest, BadBlobsGiveTheNullChart)
{
    // A whole chart is four values: the room id at index 0, the main-thread ids at 1, then the
    // discussion blob and the time blob at 2 and 3. The index in the line of the "times missing"
    // case shows this order.
    const QByteArray room = QByteArray::fromHex("08 07 00 00 00 00 00 00 00");
    const QByteArray ids = QByteArray::fromHex("12 00 00 00 00");
    const QByteArray emptyBlob = QByteArray::fromHex("18 00 00 00 00");
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QString line;
    };
    const QList<Case> cases = {
        { "no ArgList", QByteArray::fromHex("08 07"), "\"Cannot create ArgList from QByteArray\"" },
        { "room id as Int32", QByteArray::fromHex("06 07 00 00 00") + ids + emptyBlob + emptyBlob,
            "\"Cannot read qint64 by index 0\"" },
        { "discussion blob of wrong pairs",
            room + ids + QByteArray::fromHex("18 0A 00 00 00 08 05 00 00 00 00 00 00 00 01") + emptyBlob,
            "\"Cannot create ArgList from QByteArray\"" },
        { "discussion value not a list",
            room + ids
                + QByteArray::fromHex("18 12 00 00 00 08 05 00 00 00 00 00 00 00 08 06 00 00 00 00 00 00 00")
                + emptyBlob,
            "\"Cannot read QList<qint64> by index 1\"" },
        { "time pair without its time",
            room + ids + emptyBlob + QByteArray::fromHex("18 09 00 00 00 08 05 00 00 00 00 00 00 00"),
            "\"Cannot read qint64 by index 1\"" },
        { "times missing", room + ids + emptyBlob, "\"Cannot read QByteArray by index 3\"" },
    };
    // A fresh capture per case keeps each case's expected line on its own.
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_TRUE(DiscussionChart::fromByteArray(c.bytes).isNull()) << c.what;
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { c.line }) << c.what;
    }

    // The map readers leave their target alone on failure.
    QMap<qint64, qint64> times { { 1, 2 } };
    LogCapture log;
    EXPECT_FALSE(
        DiscussionChartSerializer::fromByteArray(QByteArray::fromHex("08 05 00 00 00 00 00 00 00"), &times));
    EXPECT_EQ(times, (QMap<qint64, qint64> { { 1, 2 } }));
    // Empty bytes are a valid empty map. Reading them succeeds and replaces the target, which
    // drops the {1, 2} entry.
    EXPECT_TRUE(DiscussionChartSerializer::fromByteArray(QByteArray(), &times));
    EXPECT_TRUE(times.isEmpty());
}

} // namespace
