// Text messages: the reads that combine several storage reads, and read
// state (per-message read times from clients, bulk marking as read).
#include "LocalDataItemEngine.h"
#include "LogCapture.h"
#include "MessageTestSupport.h"
#include "TextMessageEngine.h"

#include <QDateTime>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

using namespace engine_test;

namespace {

// Lookup failures are logged with their text wrapped in double quotes, so expected critical lines
// are built the same way. For example, the missing-message line for id 99 becomes "TextMessage not
// found by textMessageId=99." with the quotes included.
QString quotedQueryText(const QString& text)
{
    return '"' + text + '"';
}

// Builds a Meeting-type message in the given room whose properties carry only the date-time
// duration, which is what meetingTextMessageIdsOfUser orders its result by.
TextMessage meeting(qint64 textMessageId, qint64 roomId, const DateTimeDuration& dateTimeDuration)
{
    TextMessageProperties properties;
    properties.setDateTimeDuration(dateTimeDuration);
    return TextMessage(textMessageId, 1, roomId, 0, TextMessageType::Meeting, TextMarkupType::TextPlain,
        QStringLiteral("meet"), properties, 1000, 2000);
}

// This line is logged by setTextMessagesReadTimestamps for a message in a room the reader is not a
// member of. Unlike the lookup-failure lines, it is not quoted.
const QString kNotRelatedLine = QStringLiteral("Cannot set read timestamp because the reader is not related "
                                               "to the room in which the text message is located.");

} // namespace

// Users 1, 2, 3 and 7; rooms 5, 6 and 8. Room 5 has users 1, 2, 3 and 7,
// room 6 user 1, room 8 nobody. Room 5 holds message 10 by 1 with comments
// 11 by 7, 14 by 3 and 15 by 7, and message 13 by 2; room 6 holds message 12
// by 1.
class TextMessageQueryTest : public MessageFixture
{
protected:
    void SetUp() override
    {
        MessageFixture::SetUp();
        // Users and rooms go in first, then the memberships and messages that name them.
        for (const qint64 userId : { 1, 2, 3, 7 }) {
            addUser(userId);
        }
        for (const qint64 roomId : { 5, 6, 8 }) {
            addRoom(roomId);
        }
        for (const qint64 userId : { 1, 2, 3, 7 }) {
            addMember(userId, 5);
        }
        // Only user 1 is in room 6, so message 12 lies outside the rooms of users 2, 3 and 7.
        addMember(1, 6);
        addMessage(10, 1, 5);
        // The fourth argument makes 11 a comment under 10. Ids rise in insertion order, which the
        // neighbour and latest cases rely on: 13 comes after 11, and 14 and 15 come after 13.
        addMessage(11, 7, 5, 10);
        addMessage(12, 1, 6);
        addMessage(13, 2, 5);
        addMessage(14, 3, 5, 10);
        addMessage(15, 7, 5, 10);
    }

    TextMessageEngine* messages() { return engine()->textMessageEngine(); }
    // Bulk marking writes read times as local data items of this type. Tests count these items and
    // read their keys.
    QList<LocalDataItem> readTimeItems()
    {
        return engine()->localDataItemEngine()->localDataItems(
            LocalDataItemDataType::TextMessagesReadTimestamps, -1);
    }
    // The reader's read time in the stored message, -1 for none.
    qint64 readTime(qint64 textMessageId, qint64 userId)
    {
        // A reader without an entry in the message's read timestamps yields the -1 default.
        return storedMessage(textMessageId)
            .properties()
            .textMessageReadTimestamps()
            .readUtcMillis(userId, -1);
    }
};

TEST_F(TextMessageQueryTest, NeighbourAndLatestMessages)
{
    struct Case
    {
        const char* name;
        std::function<TextMessage(TextMessageEngine*)> read;
        qint64 expectedId; // 0: the null message
    };
    // The previous message is the room's nearest lower id, comments included. For example,
    // previous of 13 is 11 (12 is in room 6), and previous of 11 is its main-thread message 10.
    const std::vector<Case> cases = {
        { "previous of a room's first message", [](auto* e) { return e->previousTextMessageInRoom(10); }, 0 },
        { "previous of a comment is its main-thread message",
            [](auto* e) { return e->previousTextMessageInRoom(11); }, 10 },
        { "previous of a main-thread message may be a comment",
            [](auto* e) { return e->previousTextMessageInRoom(13); }, 11 },
        { "previous stays in the room", [](auto* e) { return e->previousTextMessageInRoom(12); }, 0 },
        { "previous of a missing message", [](auto* e) { return e->previousTextMessageInRoom(99); }, 0 },
        { "latest counts comments", [](auto* e) { return e->latestTextMessageInRoom(5); }, 15 },
        { "latest main-thread message", [](auto* e) { return e->latestMainThreadTextMessageInRoom(5); }, 13 },
        { "latest of an empty room", [](auto* e) { return e->latestTextMessageInRoom(8); }, 0 },
        { "latest main-thread of an empty room",
            [](auto* e) { return e->latestMainThreadTextMessageInRoom(8); }, 0 },
        { "latest of a user", [](auto* e) { return e->latestTextMessageOfUserInRoom(7, 5); }, 15 },
        { "latest main-thread of a user skips his comments",
            [](auto* e) { return e->latestMainThreadTextMessageOfUserInRoom(1, 5); }, 10 },
        { "latest main-thread of a user who wrote only comments",
            [](auto* e) { return e->latestMainThreadTextMessageOfUserInRoom(7, 5); }, 0 },
        { "latest in a discussion: his newest comment",
            [](auto* e) { return e->latestTextMessageOfUserInDiscussion(7, 10); }, 15 },
        { "latest in a discussion: the main-thread message he wrote",
            [](auto* e) { return e->latestTextMessageOfUserInDiscussion(1, 10); }, 10 },
        { "latest in a discussion: neither",
            [](auto* e) { return e->latestTextMessageOfUserInDiscussion(2, 10); }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextMessage found = c.read(messages());
        // A null expectation is checked with isNull, and the found message is printed when the
        // check fails.
        if (c.expectedId == 0) {
            EXPECT_TRUE(found.isNull()) << found.toString().toStdString();
        } else {
            EXPECT_EQ(found, storedMessage(c.expectedId));
        }
    }
}

TEST_F(TextMessageQueryTest, MessagesByIdsKeepToTheRequestersRooms)
{
    // User 2 is only in room 5, so 12 (room 6) and the missing 99 drop out. The request order 15,
    // 12, 99, 10 comes back as {10,15}.
    EXPECT_EQ(idsText(messages()->textMessagesByTextMessageIds({ 15, 12, 99, 10 }, 2)), "{10,15}");
    EXPECT_EQ(idsText(messages()->textMessagesByTextMessageIds({ 15, 12, 99, 10 }, 1)), "{10,12,15}");
    // User 3 has no membership in room 6, so nothing is returned.
    EXPECT_EQ(idsText(messages()->textMessagesByTextMessageIds({ 12 }, 3)), "{}");
    EXPECT_EQ(idsText(messages()->textMessagesByTextMessageIds({}, 1)), "{}");
}

TEST_F(TextMessageQueryTest, MeetingsOfAUserInDateOrder)
{
    addMessage(meeting(20, 5, DateTimeDuration(300, 60)));
    addMessage(meeting(21, 6, DateTimeDuration(100, 60)));
    addMessage(meeting(22, 5, DateTimeDuration()));
    addMessage(meeting(23, 8, DateTimeDuration(50, 60))); // no member
    // User 1 sees meetings in rooms 5 and 6. 23 is in room 8, which has no members. 22, with an
    // empty duration, comes first, then 21 (100) before 20 (300).
    EXPECT_EQ(messages()->meetingTextMessageIdsOfUser(1), (QList<qint64> { 22, 21, 20 }));
    // User 2 is only in room 5, so the room 6 meeting 21 is left out.
    EXPECT_EQ(messages()->meetingTextMessageIdsOfUser(2), (QList<qint64> { 22, 20 }));
    addUser(9);
    // A user in no room gets an empty list rather than an error.
    EXPECT_EQ(messages()->meetingTextMessageIdsOfUser(9), QList<qint64>());
}

TEST_F(TextMessageQueryTest, DiscussionsAndTheirParticipants)
{
    struct Case
    {
        const char* name;
        qint64 mainId;
        QList<qint64> commentIds;
        QList<qint64> participants;
        QStringList criticalLines; // of each of the two reads
    };
    const std::vector<Case> cases = {
        // Not the main-thread message's author, unless he commented too.
        { "with comments", 10, { 11, 14, 15 }, { 3, 7 }, {} },
        { "without comments", 13, {}, {}, {} },
        { "of a comment", 11, {}, {},
            { quotedQueryText("Top level TextMessage expected by textMessageId=11.") } },
        { "of a missing message", 99, {}, {},
            { quotedQueryText("TextMessage not found by textMessageId=99.") } },
    };
    // Each case gets a fresh capture, so a critical line from one case cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(messages()->discussionTextMessageIds(c.mainId).toList(), c.commentIds);
        // A comment id or a missing id makes each of the two reads log the same single critical
        // line. The log is cleared between them so each read is checked alone.
        EXPECT_EQ(log.texts(QtCriticalMsg), c.criticalLines);
        log.clear();
        EXPECT_EQ(messages()->discussionParticipantUserIds(c.mainId).toList(), c.participants);
        EXPECT_EQ(log.texts(QtCriticalMsg), c.criticalLines);
    }
}

TEST_F(TextMessageQueryTest, ReadTimesFromClientsAreClampedToNow)
{
    struct Case
    {
        const char* name;
        qint64 given;
        std::optional<qint64> stored; // empty: now
    };
    // One year ahead, far beyond any clock difference during the test.
    const qint64 farFuture = QDateTime::currentMSecsSinceEpoch() + 86400000LL * 365;
    // Negative times, down to the lowest qint64, are stored as 0. Future times, up to the highest
    // qint64, are stored as the current time, which the before and after bounds then check.
    const std::vector<Case> cases = {
        { "in the past", 500, 500 },
        { "zero", 0, 0 },
        { "below zero", -5, 0 },
        { "the lowest number", std::numeric_limits<qint64>::min(), 0 },
        { "in the future", farFuture, std::nullopt },
        { "the highest number", std::numeric_limits<qint64>::max(), std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases write reader 3's time into the same message 13. The old copy is taken per
        // case, so each update is compared with the state left by the previous case.
        const TextMessage old = storedMessage(13);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        messages()->setTextMessagesReadTimestamps(3, { { 13, c.given } });
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        // Each call announces exactly one update of message 13, carrying both the old and the new
        // version.
        EXPECT_EQ(takeDigests(), QStringList { "updated {13} was {13}" });
        const TextMessage stored = storedMessage(13);
        const qint64 readAt = readTime(13, 3);
        if (c.stored) {
            EXPECT_EQ(readAt, *c.stored);
        } else {
            EXPECT_GE(readAt, before);
            EXPECT_LE(readAt, after);
        }
        // Every accepted entry changes the message, also when it repeats.
        EXPECT_GE(stored.lastModifiedUtcMillis(), before);
        EXPECT_LE(stored.lastModifiedUtcMillis(), after);
        // Each case replaces reader 3's entry rather than adding one, so the timestamps keep a
        // single entry throughout.
        EXPECT_EQ(stored.properties().textMessageReadTimestamps().size(), 1);
        EXPECT_EQ(stored.text(), old.text());
    }
}

TEST_F(TextMessageQueryTest, ReadTimesOnlyForMessagesInTheReadersRooms)
{
    TextMessage announcedOld;
    // Replacing onEvent also replaces the default digest recording, so the handler appends the
    // digest itself to keep takeDigests working.
    recorder().onEvent = [&](const EngineEvent& event) {
        m_digests.append(eventDigest(event));
        if (event.type() == EngineEvent::TextMessagesUpdated) {
            announcedOld = static_cast<const TextMessagesUpdatedEngineEvent&>(event)
                               .oldTextMessages()
                               .textMessages()
                               .value(0);
        }
    };
    const TextMessage old = storedMessage(10);
    LogCapture log;
    // Reader 2 is in room 5 but not room 6. 12 is refused with the not-related line, 10 is
    // accepted, and 99 fails its lookup. The critical lines follow this input order.
    messages()->setTextMessagesReadTimestamps(2, { { 12, 400 }, { 10, 500 }, { 99, 600 } });

    EXPECT_EQ(takeDigests(), QStringList { "updated {10} was {10}" });
    // The announced old message is the one stored before the write, not the updated one.
    EXPECT_EQ(announcedOld, old);
    EXPECT_EQ(log.texts(QtCriticalMsg),
        (QStringList { kNotRelatedLine, quotedQueryText("TextMessage not found by textMessageId=99.") }));
    EXPECT_EQ(readTime(10, 2), 500);
    EXPECT_EQ(readTime(12, 2), -1);

    // Nothing accepted: nothing announced.
    log.clear();
    // With no entry accepted, both refusals are still logged but no update event is sent.
    messages()->setTextMessagesReadTimestamps(2, { { 12, 400 }, { 99, 600 } });
    EXPECT_EQ(takeDigests(), QStringList());
    EXPECT_EQ(log.texts(QtCriticalMsg).size(), 2);
}

TEST_F(TextMessageQueryTest, MarkingManyMessagesWritesItemsOfAHundredThenOneEvent)
{
    QList<qint64> ids;
    // 250 messages, ids 1000 to 1249, all in room 5, where reader 2 is a member.
    for (qint64 id = 1000; id < 1250; ++id) {
        addMessage(id, 1, 5);
        ids.append(id);
    }
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    messages()->markTextMessagesAsRead(ids, 2);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    // The 250 ids are split into items of at most 100 (100, 100, 50), followed by a single
    // marked-as-read event for the whole call.
    EXPECT_EQ(takeDigests(),
        (QStringList { "read times of 100 messages", "read times of 100 messages",
            "read times of 50 messages", "marked as read by 2" }));
    QList<qint64> recordedIds;
    // Concatenating the keys of all items in order gives back the requested ids in their original
    // order.
    for (const LocalDataItem& item : readTimeItems()) {
        recordedIds += item.dataAsTextMessagesReadTimestamps().keys();
    }
    EXPECT_EQ(recordedIds, ids);
    for (const qint64 id : { 1000, 1100, 1249 }) {
        const TextMessage stored = storedMessage(id);
        // Bulk marking leaves lastModifiedUtcMillis at its stored 2000.
        // setTextMessagesReadTimestamps, by contrast, moves it to the current time.
        EXPECT_EQ(stored.lastModifiedUtcMillis(), 2000) << id;
        EXPECT_GE(readTime(id, 2), before) << id;
        EXPECT_LE(readTime(id, 2), after) << id;
    }
}

// Marking used to write the reader's time into any message it was given,
// also in rooms he is not in.
TEST_F(TextMessageQueryTest, MarkingKeepsToTheReadersRooms)
{
    LogCapture log;
    // 12 is in room 6 and is refused. 13 and 10 are in room 5 and accepted. The missing 99 adds no
    // critical line of its own, and the item's keys come out sorted as {10,13}.
    messages()->markTextMessagesAsRead({ 12, 13, 99, 10 }, 2);

    EXPECT_EQ(takeDigests(), (QStringList { "read times of 2 messages", "marked as read by 2" }));
    EXPECT_EQ(readTimeItems().value(0).dataAsTextMessagesReadTimestamps().keys(), (QList<qint64> { 10, 13 }));
    EXPECT_NE(readTime(10, 2), -1);
    EXPECT_NE(readTime(13, 2), -1);
    EXPECT_EQ(readTime(12, 2), -1);
    EXPECT_EQ(log.texts(QtCriticalMsg),
        QStringList {
            "Cannot mark text messages as read because the reader is not related to their rooms, count: 1" });

    // Nothing the reader may mark: no item, still the one event.
    messages()->markTextMessagesAsRead({ 12 }, 2);
    // Even with an empty selection the event is sent, but no new item is written.
    EXPECT_EQ(takeDigests(), QStringList { "marked as read by 2" });
    EXPECT_EQ(readTimeItems().size(), 1);
}

TEST_F(TextMessageQueryTest, MarkingARoomTwice)
{
    const qint64 earlier = 777;
    // Reader 3 already has a read time of 777 on message 13 before the room is marked.
    messages()->setTextMessagesReadTimestamps(3, { { 13, earlier } });
    takeDigests();

    // Marking room 5 writes only messages without a read time from reader 3: 10, 11, 14 and 15. 13
    // keeps 777.
    messages()->markRoomAsRead(5, 3);
    // Message 13 was read before and keeps its time.
    EXPECT_EQ(takeDigests(), (QStringList { "read times of 4 messages", "marked as read by 3" }));
    EXPECT_EQ(readTimeItems().value(0).dataAsTextMessagesReadTimestamps().keys(),
        (QList<qint64> { 10, 11, 14, 15 }));
    EXPECT_EQ(readTime(13, 3), earlier);
    // As with bulk marking, the marked messages keep their stored lastModifiedUtcMillis.
    EXPECT_EQ(storedMessage(10).lastModifiedUtcMillis(), 2000);

    // On the second marking every message already has reader 3's time, so no item is written, but
    // the event is still sent.
    messages()->markRoomAsRead(5, 3);
    EXPECT_EQ(takeDigests(), QStringList { "marked as read by 3" });
    EXPECT_EQ(readTimeItems().size(), 1);
}

TEST_F(TextMessageQueryTest, MarkingARoomOfSomeoneElseIsRefused)
{
    LogCapture log;
    // User 2 has no membership in room 6. The refusal comes from the failed membership lookup and
    // happens before any read time, item or event is written.
    messages()->markRoomAsRead(6, 2);
    EXPECT_EQ(takeDigests(), QStringList());
    EXPECT_EQ(log.texts(QtCriticalMsg),
        QStringList { quotedQueryText("UserToRoomRelation not found by userId=2 and roomId=6.") });
    EXPECT_EQ(readTime(12, 2), -1);
    EXPECT_TRUE(readTimeItems().isEmpty());
}
