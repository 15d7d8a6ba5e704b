// Text messages: creation with its checks, update (in place and with changed
// keys), the batch form, and deletion with comments and attachments, as the
// sequence of events each operation emits.
#include "TextMessageEngine.h"
#include "LogCapture.h"
#include "MessageTestSupport.h"
#include "RoomEngine.h"
#include "UserEngine.h"

#include <QDateTime>

#include <functional>
#include <vector>

using namespace engine_test;

namespace {

// Wraps text in double quotes, the form in which these tests expect several critical lines to
// appear. The lines about own parents and other rooms are unquoted and are written out as they
// stand.
QString quotedMessageText(const QString& text)
{
    return '"' + text + '"';
}

} // namespace

// Users 1, 2 and 3; rooms 5 and 6. The thread: message 10 by user 1 in room
// 5 with attachment 100, its comments 11 (by 2, attachment 101) and 12 (by
// 1); message 30 by 2 in room 5; message 20 by 1 in room 6.
class TextMessageEngineTest : public MessageFixture
{
protected:
    // SetUp adds only people and rooms. Tests call addThread themselves, and tests that reset with
    // reopenEmpty rebuild everything.
    void SetUp() override
    {
        MessageFixture::SetUp();
        addPeopleAndRooms();
    }
    void addPeopleAndRooms()
    {
        for (const qint64 userId : { 1, 2, 3 }) {
            addUser(userId);
        }
        addRoom(5);
        addRoom(6);
    }
    // Arguments follow the thread above: message id, author, room and, for comments, the parent;
    // attachments take their own id, then the message id. Message 20 sits in room 6, the only
    // message outside room 5.
    void addThread()
    {
        addMessage(10, 1, 5);
        addMessage(11, 2, 5, 10);
        addMessage(12, 1, 5, 10);
        addMessage(20, 1, 6);
        addMessage(30, 2, 5);
        addAttachment(100, 10);
        addAttachment(101, 11);
    }
    // The thread as stored, for comparing before and after.
    QList<TextMessage> storedThread()
    {
        // The thread and its attachments as stored are compared whole before and after refused
        // writes, so any lost or altered row shows.
        return { storedMessage(10), storedMessage(11), storedMessage(12), storedMessage(20),
            storedMessage(30) };
    }
    QList<Attachment> storedThreadAttachments() { return { storedAttachment(100), storedAttachment(101) }; }

    TextMessageEngine* messages() { return engine()->textMessageEngine(); }
};

TEST_F(TextMessageEngineTest, CreationChecksAuthorRoomAndParent)
{
    struct Case
    {
        const char* name;
        TextMessage textMessage;
        QStringList criticalLines; // empty: stored and announced
    };
    // Every case writes id 40 except "id taken", which reuses 30. Accepted cases include a comment
    // by user 3 under message 30.
    const std::vector<Case> cases = {
        { "main-thread message", message(40, 1, 5), {} },
        { "comment under a main-thread message of its room", message(40, 3, 5, 30), {} },
        // No parent, as the storage reads it.
        { "negative parent", message(40, 1, 5, -1), {} },
        { "id taken", message(30, 1, 5),
            { quotedMessageText("TextMessage already exists with textMessageId=30.") } },
        { "unknown author", message(40, 9, 5), { quotedMessageText("User not found by userId=9.") } },
        { "unknown room", message(40, 1, 7), { quotedMessageText("Room not found by roomId=7.") } },
        { "its own parent", message(40, 1, 5, 40),
            { "TextMessage cannot be its own parent, textMessageId= 40" } },
        { "unknown parent", message(40, 1, 5, 99),
            { quotedMessageText("TextMessage not found by textMessageId=99.") } },
        { "comment under a comment", message(40, 1, 5, 11),
            { quotedMessageText("Top level TextMessage expected by textMessageId=11.") } },
        { "parent in another room", message(40, 1, 5, 20),
            { "Parent TextMessage is in another room, parentTextMessageId= 20 roomId= 5" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets and rebuilds, so each case starts from the same thread and no earlier case's
        // message 40 is left.
        reopenEmpty();
        addPeopleAndRooms();
        addThread();
        // For id 40 this is null; for "id taken" it is message 30, which a refused create must
        // leave unchanged.
        const TextMessage before = storedMessage(c.textMessage.textMessageId());

        LogCapture log;
        messages()->createTextMessage(c.textMessage);

        EXPECT_EQ(log.texts(QtCriticalMsg), c.criticalLines);
        if (c.criticalLines.isEmpty()) {
            EXPECT_EQ(takeDigests(), QStringList { "created {40} new" });
            EXPECT_EQ(storedMessage(40), c.textMessage);
        } else {
            EXPECT_EQ(takeDigests(), QStringList());
            // Every refused case also writes "doCreateTextMessage failed" at debug level.
            EXPECT_TRUE(log.texts(QtDebugMsg).contains("doCreateTextMessage failed"));
            EXPECT_EQ(storedMessage(c.textMessage.textMessageId()), before);
        }
    }
}

TEST_F(TextMessageEngineTest, FieldsFormReadByItsAuthorAloneAndAlwaysGivesAFreshId)
{
    // Read times for users 2 and 3 are passed in, but the stored message keeps only the author's
    // own entry.
    TextMessageProperties properties;
    properties.setPriority(TextMessagePriority::High);
    TextMessageReadTimestamps readByOthers;
    readByOthers.insert(2, 5);
    readByOthers.insert(3, 6);
    properties.setTextMessageReadTimestamps(readByOthers);

    // The creation time is bracketed by two clock reads so its value can be checked to lie between
    // them.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 id = messages()->createTextMessage(
        1, 5, 0, TextMessageType::Issue, TextMarkupType::TextMarkdown, QStringLiteral("hello"), properties);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    const TextMessage stored = storedMessage(id);
    ASSERT_FALSE(stored.isNull());
    EXPECT_EQ(takeDigests(), QStringList { "created {" + QString::number(id) + "} new" });
    EXPECT_EQ(stored.textMessageType(), TextMessageType::Issue);
    EXPECT_EQ(stored.textMarkupType(), TextMarkupType::TextMarkdown);
    EXPECT_EQ(stored.text(), "hello");
    EXPECT_EQ(stored.properties().priority(), TextMessagePriority::High);
    // The supplied entries for 2 and 3 are gone; only author 1 is marked as having read it. That
    // read time equals both the created and last-modified times, so one clock value serves all
    // three.
    EXPECT_EQ(stored.properties().textMessageReadTimestamps().userIds(), QList<qint64> { 1 });
    const qint64 readAt = stored.properties().textMessageReadTimestamps().readUtcMillis(1);
    EXPECT_GE(readAt, before);
    EXPECT_LE(readAt, after);
    EXPECT_EQ(stored.createdUtcMillis(), readAt);
    EXPECT_EQ(stored.lastModifiedUtcMillis(), readAt);

    // A refused message still takes its id, and callers see it is missing.
    LogCapture log;
    // Room 7 does not exist, yet the id is still taken. If the first message got id N, the refused
    // one gets N+1 and nextTextMessageId is N+2.
    const qint64 refusedId = messages()->createTextMessage(
        1, 7, 0, TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("x"), {});
    EXPECT_EQ(refusedId, id + 1);
    EXPECT_TRUE(storedMessage(refusedId).isNull());
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { quotedMessageText("Room not found by roomId=7.") });
    EXPECT_TRUE(log.texts(QtDebugMsg).contains("doCreateTextMessage failed"));
    EXPECT_EQ(takeDigests(), QStringList());
    EXPECT_EQ(messages()->nextTextMessageId(), refusedId + 1);
}

TEST_F(TextMessageEngineTest, UpdateWithTheSameKeysWritesTheMessageAsGiven)
{
    addThread();
    const TextMessage old = storedMessage(11);
    // The edit keeps author 2, room 5, parent 10 and the old last-modified time.
    TextMessage edited = message(11, 2, 5, 10, QStringLiteral("edited"), old.lastModifiedUtcMillis());

    messages()->updateTextMessage(edited);

    // The same keys give a single update written exactly as given. The time is not bumped, and
    // attachment 101 still points at 11.
    EXPECT_EQ(takeDigests(), QStringList { "updated {11} was {11}" });
    EXPECT_EQ(storedMessage(11), edited);
    EXPECT_EQ(storedMessage(11).lastModifiedUtcMillis(), old.lastModifiedUtcMillis());
    EXPECT_EQ(storedAttachment(101).textMessageId(), 11);
}

TEST_F(TextMessageEngineTest, UpdateWithChangedKeysReplacesTheMessageAfterItsCascade)
{
    addThread();
    const TextMessage old = storedMessage(10);
    // Moving message 10 to room 6 changes its keys. The old message goes with its whole cascade,
    // comments 11 and 12 and both attachments, before the new one is written.
    const TextMessage moved = message(10, 1, 6, 0, QStringLiteral("moved"));
    TextMessage announcedOld;
    TextMessage announcedNew;
    // Replaces the recorder's handler but still appends digests, so takeDigests keeps working. It
    // also captures the first message from the update event's new and old lists.
    recorder().onEvent = [&](const EngineEvent& event) {
        m_digests.append(eventDigest(event));
        if (event.type() == EngineEvent::TextMessagesUpdated) {
            const auto& e = static_cast<const TextMessagesUpdatedEngineEvent&>(event);
            announcedNew = e.textMessages().textMessages().value(0);
            announcedOld = e.oldTextMessages().textMessages().value(0);
        }
    };

    LogCapture log;
    messages()->updateTextMessage(moved);

    EXPECT_EQ(takeDigests(),
        (QStringList { "attachment deleted 101 of 11", "message deleted 11", "message deleted 12",
            "attachment deleted 100 of 10", "message deleted 10", "updated {10} was {10}" }));
    EXPECT_TRUE(log.texts(QtWarningMsg).contains("TextMessage database keys or parent changed"));
    EXPECT_EQ(announcedNew, moved);
    EXPECT_EQ(announcedOld, old);
    EXPECT_EQ(storedMessage(10), moved);
    // The cascade is not undone: comment 11 and attachment 100 stay deleted.
    EXPECT_TRUE(storedMessage(11).isNull());
    EXPECT_TRUE(storedAttachment(100).isNull());
}

// A change of keys that cannot be stored must cost nothing: the old message,
// its comments and its attachments stay, and no event goes out.
TEST_F(TextMessageEngineTest, RefusedChangeOfKeysLosesNothingAndEmitsNothing)
{
    struct Case
    {
        const char* name;
        TextMessage textMessage;
        QString criticalLine;
    };
    // Every case changes the keys or parent of stored message 10 or 11, which would trigger a
    // cascade. Each must be refused before anything is deleted.
    const std::vector<Case> cases = {
        { "unknown room", message(10, 1, 7), quotedMessageText("Room not found by roomId=7.") },
        { "unknown author", message(10, 9, 5), quotedMessageText("User not found by userId=9.") },
        { "its own parent", message(10, 1, 5, 10),
            "TextMessage cannot be its own parent, textMessageId= 10" },
        { "under its own comment", message(10, 1, 5, 11),
            quotedMessageText("Top level TextMessage expected by textMessageId=11.") },
        { "unknown parent", message(10, 1, 5, 99),
            quotedMessageText("TextMessage not found by textMessageId=99.") },
        { "parent in another room", message(10, 1, 5, 20),
            "Parent TextMessage is in another room, parentTextMessageId= 20 roomId= 5" },
        { "comment to another room", message(11, 2, 6, 10),
            "Parent TextMessage is in another room, parentTextMessageId= 10 roomId= 6" },
    };
    using Write = std::function<void(TextMessageEngine*, const TextMessage&)>;
    // Both the single update and the batch run every case, so both paths must refuse with the same
    // critical line.
    const std::vector<std::pair<const char*, Write>> writes = {
        { "updateTextMessage", [](TextMessageEngine* e, const TextMessage& m) { e->updateTextMessage(m); } },
        { "createOrUpdateTextMessages",
            [](TextMessageEngine* e, const TextMessage& m) { e->createOrUpdateTextMessages({ m }); } },
    };
    for (const auto& [writeName, write] : writes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(writeName) + ": " + c.name);
            reopenEmpty();
            addPeopleAndRooms();
            addThread();
            const QList<TextMessage> thread = storedThread();
            const QList<Attachment> attachments = storedThreadAttachments();

            LogCapture log;
            write(messages(), c.textMessage);

            EXPECT_EQ(takeDigests(), QStringList());
            EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { c.criticalLine });
            EXPECT_EQ(storedThread(), thread);
            EXPECT_EQ(storedThreadAttachments(), attachments);
        }
    }
}

TEST_F(TextMessageEngineTest, UpdateOfAMissingMessageIsRefused)
{
    LogCapture log;
    messages()->updateTextMessage(message(40, 1, 5));
    EXPECT_EQ(log.texts(QtCriticalMsg),
        QStringList { quotedMessageText("TextMessage not found by textMessageId=40.") });
    EXPECT_EQ(takeDigests(), QStringList());
    EXPECT_TRUE(storedMessage(40).isNull());
}

TEST_F(TextMessageEngineTest, BatchAnnouncesItsDeletionsThenOneCreatedThenOneUpdatedEvent)
{
    addThread();
    // One of each kind: a new id, an in-place edit, a change of room that cascades, and an unknown
    // author 9.
    const TextMessage fresh = message(40, 3, 5);
    const TextMessage sameKeys = message(30, 2, 5, 0, QStringLiteral("edited"));
    const TextMessage changedKeys = message(10, 1, 6, 0, QStringLiteral("moved"));
    const TextMessage refused = message(41, 9, 5);

    LogCapture log;
    messages()->createOrUpdateTextMessages({ fresh, sameKeys, changedKeys, refused });

    // The cascade of message 10 is announced first. One created event follows, holding both the
    // moved 10 and the new 40, so a changed-keys update counts as a creation here. One updated
    // event for 30 comes last. Message 41 appears only in the critical log.
    EXPECT_EQ(takeDigests(),
        (QStringList { "attachment deleted 101 of 11", "message deleted 11", "message deleted 12",
            "attachment deleted 100 of 10", "message deleted 10", "created {10,40}",
            "updated {30} was {30}" }));
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { quotedMessageText("User not found by userId=9.") });
    EXPECT_EQ(storedMessage(40), fresh);
    EXPECT_EQ(storedMessage(30), sameKeys);
    EXPECT_EQ(storedMessage(10), changedKeys);
    EXPECT_TRUE(storedMessage(41).isNull());
}

TEST_F(TextMessageEngineTest, BatchOfOnlyRefusedOrEmptyEmitsNothing)
{
    LogCapture log;
    // Neither an empty batch nor a batch whose only message is refused sends any event.
    messages()->createOrUpdateTextMessages({});
    messages()->createOrUpdateTextMessages({ message(40, 9, 5) });
    EXPECT_EQ(takeDigests(), QStringList());
}

TEST_F(TextMessageEngineTest, DeletionCascades)
{
    using Operation = std::function<void(TextMessageEngine*)>;
    // Each case holds the operation, the expected digests in order, the critical lines, and the
    // ids among 10, 11, 12, 20 and 30 still stored afterwards.
    struct Case
    {
        const char* name;
        Operation operation;
        QStringList events;
        QStringList criticalLines;
        QList<qint64> remaining;
    };
    const std::vector<Case> cases = {
        // Comments first, ascending, each with its attachments; then the
        // message's attachments; then the message.
        { "a main-thread message", [](auto* e) { e->deleteTextMessage(10); },
            { "attachment deleted 101 of 11", "message deleted 11", "message deleted 12",
                "attachment deleted 100 of 10", "message deleted 10" },
            {}, { 20, 30 } },
        { "a comment", [](auto* e) { e->deleteTextMessage(11); },
            { "attachment deleted 101 of 11", "message deleted 11" }, {}, { 10, 12, 20, 30 } },
        { "a missing message", [](auto* e) { e->deleteTextMessage(99); }, {},
            { quotedMessageText("TextMessage not found by textMessageId=99.") }, { 10, 11, 12, 20, 30 } },
        // Comment 12 went with message 10 before its own turn came.
        { "an author", [](auto* e) { e->deleteTextMessagesByUserId(1); },
            { "attachment deleted 101 of 11", "message deleted 11", "message deleted 12",
                "attachment deleted 100 of 10", "message deleted 10", "message deleted 20" },
            { quotedMessageText("TextMessage not found by textMessageId=12.") }, { 30 } },
        { "a room", [](auto* e) { e->deleteTextMessagesByRoomId(5); },
            { "attachment deleted 101 of 11", "message deleted 11", "message deleted 12",
                "attachment deleted 100 of 10", "message deleted 10", "message deleted 30" },
            { quotedMessageText("TextMessage not found by textMessageId=11."),
                quotedMessageText("TextMessage not found by textMessageId=12.") },
            { 20 } },
        { "a range of a room, both bounds in",
            [](auto* e) {
                // In room 5 the range 11 to 30 covers 11, 12 and 30, both bounds included, but not
                // 10. Message 20 is in room 6. No critical line is logged although 12 is also a
                // comment of 11.
                e->deleteTextMessagesByRoomIdAndIdRange(5, { 11, 30 });
            },
            { "attachment deleted 101 of 11", "message deleted 11", "message deleted 12",
                "message deleted 30" },
            {}, { 10, 20 } },
        { "an empty range",
            [](auto* e) {
                // No message of room 5 has an id from 13 to 29, so nothing is deleted or logged.
                e->deleteTextMessagesByRoomIdAndIdRange(5, { 13, 29 });
            },
            {}, {}, { 10, 11, 12, 20, 30 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reopenEmpty();
        addPeopleAndRooms();
        addThread();

        LogCapture log;
        c.operation(messages());

        EXPECT_EQ(takeDigests(), c.events);
        EXPECT_EQ(log.texts(QtCriticalMsg), c.criticalLines);
        QList<qint64> remaining;
        // Collects the surviving ids in ascending order to compare with the case's list.
        for (const qint64 id : { 10, 11, 12, 20, 30 }) {
            if (!storedMessage(id).isNull()) {
                remaining.append(id);
            }
        }
        EXPECT_EQ(remaining, c.remaining);
    }
}

// Parents written before they were checked can loop. Deleting such messages
// used to recurse until the stack ran out; now each message is deleted once.
TEST_F(TextMessageEngineTest, DeletionEndsOnParentsThatLoop)
{
    struct Case
    {
        const char* name;
        QList<TextMessage> stored;
        std::function<void(TextMessageEngine*)> operation;
        QStringList events;
    };
    // addMessage stores these straight, skipping the parent checks. In the loop of three, deleting
    // 43 walks to its comment 44. From 44 it walks to 45 and 46, ascending. 45's comment is 43,
    // already being deleted, so it is skipped with a warning. Events come out 45, 46, 44, 43.
    const std::vector<Case> cases = {
        { "a message under itself", { message(40, 1, 5, 40) }, [](auto* e) { e->deleteTextMessage(40); },
            { "message deleted 40" } },
        { "two comments under each other", { message(41, 1, 5, 42), message(42, 2, 5, 41) },
            [](auto* e) { e->deleteTextMessage(41); }, { "message deleted 42", "message deleted 41" } },
        { "a loop of three with a comment hanging off it",
            { message(43, 1, 5, 45), message(44, 1, 5, 43), message(45, 2, 5, 44), message(46, 2, 5, 44) },
            [](auto* e) { e->deleteTextMessage(43); },
            { "message deleted 45", "message deleted 46", "message deleted 44", "message deleted 43" } },
        { "the room's cascade", { message(40, 1, 5, 40), message(41, 1, 5, 42), message(42, 2, 5, 41) },
            [](auto* e) { e->deleteTextMessagesByRoomId(5); },
            { "message deleted 40", "message deleted 42", "message deleted 41" } },
        { "the author's cascade", { message(40, 1, 5, 40), message(41, 1, 5, 42), message(42, 1, 5, 41) },
            [](auto* e) { e->deleteTextMessagesByUserId(1); },
            { "message deleted 40", "message deleted 42", "message deleted 41" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reopenEmpty();
        addPeopleAndRooms();
        for (const TextMessage& textMessage : c.stored) {
            addMessage(textMessage);
        }

        LogCapture log;
        c.operation(messages());

        EXPECT_EQ(takeDigests(), c.events);
        // Every looping message is gone and each case logs at least one warning.
        EXPECT_EQ(messages()->textMessageCount(), 0);
        EXPECT_FALSE(log.texts(QtWarningMsg).isEmpty());
    }
}

// The room's and the author's deletion take such messages with them and end
// like any other.
TEST_F(TextMessageEngineTest, RoomAndUserDeletionEndOnParentsThatLoop)
{
    struct Case
    {
        const char* name;
        std::function<void(Engine*)> operation;
        const char* lastEvent;
        QList<qint64> remaining;
    };
    const std::vector<Case> cases = {
        { "the room", [](Engine* e) { e->roomEngine()->deleteRoom(5); }, "RoomDeletedEngineEvent", { 43 } },
        // Message 42 is another author's, in a public room.
        { "the author", [](Engine* e) { e->userEngine()->deleteUser(1); }, "UserDeletedEngineEvent", { 42 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reopenEmpty();
        addPeopleAndRooms();
        for (const TextMessage& textMessage :
            { message(40, 1, 5, 40), message(41, 1, 5, 42), message(42, 2, 5, 41), message(43, 1, 6, 43) }) {
            addMessage(textMessage);
        }

        LogCapture log;
        c.operation(engine());

        ASSERT_FALSE(recorder().typeNames().isEmpty());
        // The room or user deletion event is recorded last, after every message deletion it
        // caused.
        EXPECT_EQ(recorder().typeNames().last(), c.lastEvent);
        // No critical line: the looping messages are removed without not-found reports.
        EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty()) << log.texts(QtCriticalMsg).join('\n').toStdString();
        QList<qint64> remaining;
        for (const qint64 id : { 40, 41, 42, 43 }) {
            if (!storedMessage(id).isNull()) {
                remaining.append(id);
            }
        }
        EXPECT_EQ(remaining, c.remaining);
    }
}

// A listener that deletes from inside the cascade: the walk reads each
// comment when its turn comes and reports the one already gone.
TEST_F(TextMessageEngineTest, CascadeCopesWithAListenerDeletingAhead)
{
    addThread();
    // When the event for comment 11 arrives, the listener deletes 12 before the cascade reaches
    // it. The digests show "message deleted 12" once, from the listener's call. The outer walk
    // then finds 12 gone and logs not-found instead of deleting it twice.
    recorder().onEvent = [this](const EngineEvent& event) {
        m_digests.append(eventDigest(event));
        if (event.type() == EngineEvent::TextMessageDeleted
            && static_cast<const TextMessageDeletedEngineEvent&>(event).deletedTextMessage().textMessageId()
                == 11) {
            messages()->deleteTextMessage(12);
        }
    };
    LogCapture log;
    messages()->deleteTextMessage(10);
    EXPECT_EQ(takeDigests(),
        (QStringList { "attachment deleted 101 of 11", "message deleted 11", "message deleted 12",
            "attachment deleted 100 of 10", "message deleted 10" }));
    EXPECT_EQ(log.texts(QtCriticalMsg),
        QStringList { quotedMessageText("TextMessage not found by textMessageId=12.") });
}
