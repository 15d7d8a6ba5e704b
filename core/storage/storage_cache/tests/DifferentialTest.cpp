// One random sequence of operations run against the plain storage and against
// the storage cache, each on its own database file, with every read compared.
// The cache must be invisible but for its documented differences:
// - a user without any relation shares rooms with nobody in the cache, with
//   the user alone in the database (those reads are not compared);
// - writes the cache refuses with a log line where the database would throw
//   (inserting a stored id) are not generated.
// The cache storage is restarted now and then (its snapshot saved and
// loaded, or lost and its indexes rebuilt in the background while the steps
// go on) and cleared now and then.
#include "AttachmentDao.h"
#include "AttachmentDownloadTaskDao.h"
#include "AttachmentUploadTaskDao.h"
#include "LocalDataItemDao.h"
#include "LogCapture.h"
#include "QtPrinters.h"
#include "ServerPropertyDao.h"
#include "StorageTestSupport.h"
#include "TextMessageDao.h"
#include "UserToRoomRelationDao.h"
#include "impl/StorageCacheImpl.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <concepts>
#include <functional>
#include <limits>
#include <random>

namespace {

// The relation value has neither equality nor a text form of its own.
QString describe(const UserToRoomRelation& relation)
{
    // Joins the null flag, both ids and the properties' text, so two relations describe alike only
    // when all four parts agree.
    return QStringLiteral("UserToRoomRelation[%1, %2, %3, %4]")
        .arg(relation.isNull())
        .arg(relation.userId())
        .arg(relation.roomId())
        .arg(relation.properties().toString());
}

bool same(const UserToRoomRelation& a, const UserToRoomRelation& b)
{
    // Used for relation values and for relation elements of sets, since the non-template overload
    // is preferred over the generic same() below.
    return describe(a) == describe(b);
}

// Declared ahead so describeElements can describe nested elements before the generic definition
// appears.
template <typename T> QString describe(const T& value);

// Describes a container as its elements in iteration order between braces, e.g. a set holding 3
// and 7 becomes {3, 7}, and an empty one {}.
template <typename T> QString describeElements(const T& values)
{
    QStringList parts;
    for (const auto& value : values) {
        parts.append(describe(value));
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

template <typename T> QString describe(const T& value)
{
    // Integers print in decimal, byte arrays such as checksums as hex, anything with toString()
    // through it, and everything else is taken as a range and described element by element,
    // recursing into nested containers.
    if constexpr (std::is_integral_v<T>) {
        return QString::number(value);
    } else if constexpr (std::same_as<T, QByteArray>) {
        return QString::fromLatin1(value.toHex());
    } else if constexpr (requires { value.toString(); }) {
        return value.toString();
    } else {
        return describeElements(value);
    }
}

template <typename T> bool same(const T& a, const T& b)
{
    // Types with == compare directly; ranges without it compare element by element in iteration
    // order through same(), so relation elements use their text form; anything else compares by
    // toString().
    if constexpr (requires { a == b; }) {
        return a == b;
    } else if constexpr (requires {
                             a.begin();
                             a.size();
                         }) {
        // Sizes are checked first, which also keeps the walk over b from going past its end.
        if (a.size() != b.size()) {
            return false;
        }
        auto other = b.begin();
        for (const auto& element : a) {
            if (!same(element, *other)) {
                return false;
            }
            ++other;
        }
        return true;
    } else {
        return a.toString() == b.toString();
    }
}

// The parameter seeds the random engine; the choices depend only on the seed and on reads of the
// plain side, so a seed and step number from a failure report lead back to the same step.
class DifferentialTest : public ::testing::TestWithParam<unsigned>
{
protected:
    // Upper bound per seed; the loop also stops once a failure has been recorded.
    static constexpr int kSteps = 1500;

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Both sides start from copies of the same template file, each under its own name in the
        // temporary directory, so they never share a database.
        m_plain = storage_test::openStorageOnTemplateCopy(m_dir.filePath(QStringLiteral("plain.db")));
        openCache();
        // Seeded before the first pick; addUser and addRoom draw nothing, so the first step's
        // choices depend on the seed alone.
        m_random.seed(GetParam());
        // The initial users and rooms go through write(), so both sides hold the same five users
        // and four rooms before the first step, and any disagreement in those writes is already
        // reported.
        for (qint64 id = 1; id <= 5; ++id) {
            addUser(id);
        }
        for (qint64 id = 1; id <= 4; ++id) {
            addRoom(id);
        }
    }

    void openCache()
    {
        // The cache takes ownership of the opened storage through release(); cache.db is reopened
        // under the same name on every restart.
        m_cache = std::make_unique<storage_cache_impl::StorageCacheImpl>(
            storage_test::openStorageOnTemplateCopy(m_dir.filePath(QStringLiteral("cache.db"))).release());
    }

    qint64 pick(qint64 low, qint64 high)
    {
        // Inclusive at both ends, e.g. pick(1, 3) yields 1, 2 or 3.
        return std::uniform_int_distribution<qint64>(low, high)(m_random);
    }
    // pick(1, 100) <= 30 holds for 30 of the 100 equally likely values, so chance(30) is true 30%
    // of the time.
    bool chance(int percent) { return pick(1, 100) <= percent; }
    // Users and rooms are only ever added with the next id, so every value from 1 to the count
    // names an existing one.
    qint64 anyUser() { return pick(1, m_userCount); }
    qint64 anyRoom() { return pick(1, m_roomCount); }
    // Mostly one that exists, sometimes one that does not.
    qint64 anyMessage()
    {
        // Before any message is inserted it returns 1, which does not exist; later, 5% of calls
        // widen the range by three past the last issued id, e.g. with ids 1 to 9 issued it picks
        // from 1 to 12 instead of 1 to 9.
        return m_nextMessageId == 1 ? 1 : pick(1, m_nextMessageId - 1 + (chance(5) ? 3 : 0));
    }
    // Reaches one past the next id to be issued, e.g. with next id 4 it picks from 1 to 5, of
    // which 4 and 5 were never inserted.
    qint64 anyAttachment() { return pick(1, m_nextAttachmentId + 1); }
    // The count itself is drawn from 0 to count inclusive, so the list may be empty, and one() may
    // repeat ids.
    QList<qint64> someOf(qint64 count, const std::function<qint64()>& one)
    {
        QList<qint64> ids;
        for (qint64 i = pick(0, count); i > 0; --i) {
            ids.append(one());
        }
        return ids;
    }

    // Runs the write on both storages; both must throw or neither.
    void write(const char* what, const std::function<void(Storage&)>& op)
    {
        bool plainThrew = false;
        bool cacheThrew = false;
        // Only DataLayerException counts as a refusal; any other exception leaves the step and the
        // test.
        try {
            op(*m_plain);
        } catch (const DataLayerException&) {
            plainThrew = true;
        }
        try {
            op(*m_cache);
        } catch (const DataLayerException&) {
            cacheThrew = true;
        }
        // A write refused by both sides counts as agreement; only a mismatch is reported, with
        // each side's outcome as its text.
        if (plainThrew != cacheThrew) {
            fail(what, plainThrew ? QStringLiteral("plain threw") : QStringLiteral("plain did not throw"),
                cacheThrew ? QStringLiteral("cache threw") : QStringLiteral("cache did not throw"));
        }
    }

    // Runs the read on both and compares the answers.
    template <typename Read> void read(const char* what, Read op)
    {
        // The plain side answers first; the lambda's return type decides which same() and
        // describe() overloads apply.
        const auto plain = op(*m_plain);
        const auto cached = op(*m_cache);
        if (!same(plain, cached)) {
            fail(what, describe(plain), describe(cached));
        }
    }

    void fail(const char* what, const QString& plain, const QString& cached)
    {
        // Only the first five mismatches are printed, each side's text cut to 2000 characters;
        // m_failures still counts the rest and ends the main loop.
        if (m_failures++ < 5) {
            ADD_FAILURE() << "seed " << GetParam() << " step " << m_step << " " << what
                          << "\n plain: " << plain.left(2000).toStdString()
                          << "\n cache: " << cached.left(2000).toStdString();
        }
    }

    void addUser(qint64 id)
    {
        // Every third id is an administrator, e.g. user 3 of the first five; the name is u plus
        // the id, which the name lookups in randomRead search for.
        write("insert user", [id](Storage& s) {
            s.userDao()->insertOrReplaceUser(User(id, QStringLiteral("u%1").arg(id), QStringLiteral("h"),
                UserStatus::Active, id % 3 == 0, UserProperties(), 1, 1));
        });
        // qMax keeps the count from shrinking if an id at or below it is added again.
        m_userCount = qMax(m_userCount, id);
    }
    void addRoom(qint64 id)
    {
        // All rooms are public and named r plus their id; the room count grows the same way as the
        // user count.
        write("insert room", [id](Storage& s) {
            s.roomDao()->insertOrReplaceRoom(
                Room(id, RoomType::Public, QStringLiteral("r%1").arg(id), RoomProperties(), 1, 1));
        });
        m_roomCount = qMax(m_roomCount, id);
    }

    TextMessage randomMessage(qint64 id)
    {
        // Room and author are drawn first, so every message has an existing room and author even
        // when its id is later reused by an update.
        const qint64 roomId = anyRoom();
        const qint64 userId = anyUser();
        const TextMessageType types[]
            = { TextMessageType::Regular, TextMessageType::Issue, TextMessageType::Meeting };
        TextMessageProperties properties;
        TextMessageReadTimestamps readers;
        // The author's stamp uses 1000 plus the step and the other readers 2000 plus the step, so
        // readers of one message carry two distinct times.
        readers.insert(userId, 1000 + m_step);
        // someOf(2, ...) gives zero to two extra readers, who may repeat each other or be the
        // author.
        for (qint64 reader : someOf(2, [this] { return anyUser(); })) {
            readers.insert(reader, 2000 + m_step);
        }
        properties.setTextMessageReadTimestamps(readers);
        if (chance(30)) {
            properties.setIssueAssignees({ anyUser() });
        }
        // Comments hang under a main-thread message of their room, as the
        // engine writes them; the charts of both sides differ otherwise (the
        // cache's chart lists any parent as main-thread).
        const QList<qint64> mainThread
            = m_plain->textMessageDao()->discussionChart(roomId).mainThreadTextMessageIds().toList();
        // A parent is used only 30% of the time and only if the room has main-thread messages;
        // otherwise 0 leaves it on the main thread. chance(30) is drawn first, so an empty room
        // skips the second draw.
        const qint64 parentId
            = chance(30) && !mainThread.isEmpty() ? mainThread.at(pick(0, mainThread.size() - 1)) : 0;
        // Creation time is 10000 plus ten per step and modification 0 to 5 ms later, so times of
        // different steps never overlap, e.g. step 12 gives 10120 and 10120 to 10125.
        return TextMessage(id, userId, roomId, parentId, types[pick(0, 2)], TextMarkupType::TextPlain,
            QStringLiteral("m%1 at %2").arg(id).arg(m_step), properties, 10000 + m_step * 10,
            10000 + m_step * 10 + pick(0, 5));
    }

    IssueChartFilter randomFilter()
    {
        FlatSet<qint64> roomIds;
        if (chance(50)) {
            roomIds.insert(anyRoom());
        }
        FlatSet<qint64> userIds;
        if (chance(30)) {
            userIds.insert(anyUser());
        }
        return IssueChartFilter(userIds, roomIds, chance(30) ? QList<qint64> { anyUser() } : QList<qint64>(),
            {}, {}, {}, chance(30));
    }

    void randomWrite()
    {
        // 22 equally likely values: message inserts take 4, edits, read stamps and joins 2 each,
        // cases 6, 9 and 12 to 20 one each, and value 21 falls to the default.
        switch (pick(0, 21)) {
        case 0:
        case 1:
        case 2:
        case 3: {
            // Post-increment hands out a fresh id each time, so an insert never reuses a stored
            // id, even when an earlier insert was refused.
            const TextMessage message = randomMessage(m_nextMessageId++);
            write("insert message", [&](Storage& s) { s.textMessageDao()->insertTextMessage(message); });
            break;
        }
        case 4:
        case 5: {
            // An edit of text, type, readers and time; now and then a
            // main-thread message moves to another room, leaving its
            // comments behind.
            const qint64 id = anyMessage();
            // The old row is read from the plain side only; a null result means the id was never
            // stored or has been deleted.
            const TextMessage old = m_plain->textMessageDao()->textMessageByTextMessageId(id);
            TextMessage message = randomMessage(id);
            const bool hasComments
                = !old.isNull() && m_plain->textMessageDao()->discussionChart(old.roomId()).hasDiscussion(id);
            // A message in a discussion or with comments, and 80% of the rest, keeps author, room,
            // parent and creation time and takes only new type, text, properties and modification
            // time; the remaining existing messages take the new author and room with parent 0.
            if (!old.isNull() && (old.isInDiscussion() || hasComments || chance(80))) {
                message = TextMessage(id, old.userId(), old.roomId(), old.parentTextMessageId(),
                    message.textMessageType(), message.textMarkupType(), message.text(), message.properties(),
                    old.createdUtcMillis(), message.lastModifiedUtcMillis());
            } else if (!old.isNull()) {
                message = TextMessage(id, message.userId(), message.roomId(), 0, message.textMessageType(),
                    message.textMarkupType(), message.text(), message.properties(), old.createdUtcMillis(),
                    message.lastModifiedUtcMillis());
            }
            // When old is null the random message goes as built, so an update of a missing id is
            // compared as well.
            write("update message", [&](Storage& s) { s.textMessageDao()->updateTextMessage(message); });
            break;
        }
        case 6: {
            // As the engine does it: the comments go before their message.
            const qint64 id = anyMessage();
            const TextMessage old = m_plain->textMessageDao()->textMessageByTextMessageId(id);
            if (!old.isNull()) {
                // The comments are listed from the plain side's chart before anything is deleted,
                // and each is deleted in its own write, so each refusal is compared on its own.
                const FlatSet<qint64> comments
                    = m_plain->textMessageDao()->discussionChart(old.roomId()).discussionTextMessageIds(id);
                for (qint64 comment : comments) {
                    write("delete comment",
                        [&](Storage& s) { s.textMessageDao()->deleteTextMessageByTextMessageId(comment); });
                }
                // A comment held by its attachment keeps its message too: the
                // engine, which deletes attachments first, leaves no comment
                // without its message, and the charts patched in memory rely
                // on that.
                if (m_plain->textMessageDao()->discussionChart(old.roomId()).hasDiscussion(id)) {
                    break;
                }
            }
            // Also reached for an id that does not exist, so deleting an absent message is
            // compared too.
            write("delete message",
                [&](Storage& s) { s.textMessageDao()->deleteTextMessageByTextMessageId(id); });
            break;
        }
        case 7:
        case 8: {
            // Up to four ids, possibly absent or repeated, all stamped for one user at 5000 plus
            // the step.
            const QList<qint64> ids = someOf(4, [this] { return anyMessage(); });
            const qint64 userId = anyUser();
            write("set read timestamps",
                [&](Storage& s) { s.textMessageDao()->setReadTimestamps(ids, userId, 5000 + m_step); });
            break;
        }
        case 9: {
            const qint64 roomId = anyRoom();
            const qint64 userId = anyUser();
            // markRoomAsRead also returns a set, so it runs through read() and both returned sets
            // are compared; a DataLayerException here is not caught by the step.
            read("mark room as read", [&](Storage& s) {
                return s.textMessageDao()->markRoomAsRead(roomId, userId, 6000 + m_step);
            });
            break;
        }
        case 10:
        case 11: {
            // A random user-room pair with default properties; the pair may already be stored.
            const UserToRoomRelation relation(anyUser(), anyRoom(), UserToRoomRelationProperties());
            write("join",
                [&](Storage& s) { s.userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(relation); });
            break;
        }
        case 12: {
            const qint64 userId = anyUser();
            const qint64 roomId = anyRoom();
            // The pair may never have been joined, so removing a missing relation is compared too.
            write("leave",
                [&](Storage& s) { s.userToRoomRelationDao()->deleteUserToRoomRelation(userId, roomId); });
            break;
        }
        case 13: {
            const qint64 messageId = anyMessage();
            const TextMessage owner = m_plain->textMessageDao()->textMessageByTextMessageId(messageId);
            // The attachment takes its message's room when the message exists, else a random room;
            // the message id is kept either way.
            const Attachment attachment(m_nextAttachmentId++, messageId,
                owner.isNull() ? anyRoom() : owner.roomId(), AttachmentState::Initial, QStringLiteral("f"),
                10, QByteArray(20, 'c'), AttachmentProperties(), 1, m_step);
            write("insert attachment", [&](Storage& s) { s.attachmentDao()->insertAttachment(attachment); });
            break;
        }
        case 14: {
            const qint64 id = anyAttachment();
            const qint64 messageId = anyMessage();
            const TextMessage owner = m_plain->textMessageDao()->textMessageByTextMessageId(messageId);
            // The id may be unknown, and the message may differ from the one the attachment had,
            // so an update can move an attachment to another message and room.
            const Attachment attachment(id, messageId, owner.isNull() ? anyRoom() : owner.roomId(),
                AttachmentState::ReadyForDownloadFromServerToClient, QStringLiteral("g"), 11,
                QByteArray(20, 'd'), AttachmentProperties(), 1, m_step);
            write("update attachment", [&](Storage& s) { s.attachmentDao()->updateAttachment(attachment); });
            break;
        }
        case 15: {
            const qint64 id = anyAttachment();
            // The id may never have been inserted or may already be gone.
            write("delete attachment",
                [&](Storage& s) { s.attachmentDao()->deleteAttachmentByAttachmentId(id); });
            break;
        }
        case 16: {
            const qint64 id = anyAttachment();
            // Half the time a task is written, half the time one is deleted; the id need not
            // belong to any attachment.
            if (chance(50)) {
                const AttachmentUploadTask task(
                    id, QStringLiteral("p%1").arg(m_step), AttachmentUploadTaskState::Active);
                write("upload task", [&](Storage& s) {
                    s.attachmentUploadTaskDao()->insertOrReplaceAttachmentUploadTask(task);
                });
            } else {
                write("delete upload task", [&](Storage& s) {
                    s.attachmentUploadTaskDao()->deleteAttachmentUploadTaskByAttachmentId(id);
                });
            }
            break;
        }
        case 17: {
            const qint64 id = anyAttachment();
            // The step goes into the text, so a later write for the same id carries a different
            // value.
            const AttachmentDownloadTask task(
                id, QStringLiteral("p%1").arg(m_step), AttachmentDownloadTaskState::Paused);
            write("download task", [&](Storage& s) {
                s.attachmentDownloadTaskDao()->insertOrReplaceAttachmentDownloadTask(task);
            });
            break;
        }
        case 18: {
            // The step number as the server id gives each write a new value for the one property
            // type that randomRead queries.
            const ServerProperty property = ServerProperty::fromHalvetServerId(QByteArray::number(m_step));
            write("server property",
                [&](Storage& s) { s.serverPropertyDao()->insertOrReplaceServerProperty(property); });
            break;
        }
        case 19: {
            if (chance(30)) {
                // The next id keeps ids dense for anyUser() and anyRoom(); both branches go
                // through write(), so both sides get the new row.
                addUser(m_userCount + 1);
            } else if (chance(30)) {
                addRoom(m_roomCount + 1);
            } else {
                const qint64 id = anyUser();
                // Sometimes only the letter case changes: the lookup by the
                // normalised name must still find the user.
                const QString name = chance(50) ? QStringLiteral("U%1").arg(id)
                                                : QStringLiteral("n%1.%2").arg(id).arg(m_step);
                // And sometimes made an administrator or no longer one.
                const bool isAdmin = chance(30);
                write("rename user", [&](Storage& s) {
                    // Only name, admin flag and the last argument change; e.g. for user 3 at step
                    // 57 the name is U3, differing from u3 only in case, or n3.57.
                    s.userDao()->insertOrReplaceUser(User(
                        id, name, QStringLiteral("h"), UserStatus::Active, isAdmin, UserProperties(), 1, 2));
                });
            }
            break;
        }
        case 20: {
            // The bulk deletes: rarely, they empty much.
            const qint64 roomId = anyRoom();
            // Each chance is drawn only if the previous one failed, so the three branches run
            // about 20%, 16% and 64% of the time.
            if (chance(20)) {
                write("delete attachments of room",
                    [&](Storage& s) { s.attachmentDao()->deleteAttachmentsByRoomId(roomId); });
            } else if (chance(20)) {
                // Open-ended, so no comment outlives its message (comments
                // have higher ids than their messages).
                const qint64 low = anyMessage();
                // With low 7 every message of the room from id 7 up to the largest qint64 is
                // deleted.
                write("delete message range", [&](Storage& s) {
                    s.textMessageDao()->deleteTextMessagesByRoomIdAndIdRange(
                        roomId, EntityIdRange(low, std::numeric_limits<qint64>::max()));
                });
            } else {
                // A piece of a deletion in slices: a few messages of any
                // rooms, some absent or repeated, each after its comments
                // as the engine deletes them; the indexes are patched, not
                // emptied.
                QList<qint64> ids;
                // Each picked id brings its comments, read from the plain side's chart, ahead of
                // itself, so message 5 with two comments contributes those two and then 5; an
                // absent id contributes only itself.
                for (const qint64 id : someOf(3, [this] { return anyMessage(); })) {
                    const TextMessage old = m_plain->textMessageDao()->textMessageByTextMessageId(id);
                    if (!old.isNull()) {
                        ids.append(m_plain->textMessageDao()
                                       ->discussionChart(old.roomId())
                                       .discussionTextMessageIds(id)
                                       .toList());
                    }
                    ids.append(id);
                }
                write("delete messages",
                    [&](Storage& s) { s.textMessageDao()->deleteTextMessagesByTextMessageIds(ids); });
            }
            break;
        }
        default:
            // Restarts with the snapshot take 10%, starts without it 9%, clearing about 8%, and
            // the remaining 73% or so only run queued events.
            if (chance(10)) {
                // Shut-down and start-up of the cache side, with the snapshot.
                m_cache.reset();
                openCache();
            } else if (chance(10)) {
                // A start after a crash: no snapshot, the indexes rebuilt in
                // the background while the steps go on.
                m_cache.reset();
                // A temporary storage on cache.db removes the StorageCache local data items and is
                // destroyed at the end of this statement, before openCache() opens the file again.
                storage_test::openStorageOnTemplateCopy(m_dir.filePath(QStringLiteral("cache.db")))
                    ->localDataItemDao()
                    ->deleteLocalDataItemsByDataType(LocalDataItemDataType::StorageCache);
                openCache();
                // This is the only path that starts a rebuild; the end of the test waits for it.
                m_cache->startBackgroundRebuild();
            } else if (chance(10)) {
                m_cache->clearCache();
            } else {
                // Runs queued events between steps, which is what lets a background rebuild
                // advance.
                QCoreApplication::processEvents();
            }
        }
    }

    void randomRead()
    {
        // Room, user and message are drawn before the case is chosen, so every read step makes
        // these three draws first.
        const qint64 roomId = anyRoom();
        const qint64 userId = anyUser();
        const qint64 messageId = anyMessage();
        // 19 equally likely values; cases 0 and 1 and cases 6 and 7 each take two, and value 18
        // goes to the default.
        switch (pick(0, 18)) {
        case 0:
        case 1:
            read("message",
                [&](Storage& s) { return s.textMessageDao()->textMessageByTextMessageId(messageId); });
            break;
        case 2: {
            const QList<qint64> ids = someOf(5, [this] { return anyMessage(); });
            read("messages",
                [&](Storage& s) { return s.textMessageDao()->textMessagesByTextMessageIds(ids); });
            break;
        }
        case 3:
            read("last-modified map",
                [&](Storage& s) { return s.textMessageDao()->textMessageIdToLastModifiedMap(roomId); });
            break;
        case 4:
            read("last-modified range", [&](Storage& s) {
                return s.textMessageDao()->textMessageIdToLastModifiedMapInRange(
                    roomId, EntityIdRange(messageId, messageId + 20));
            });
            break;
        case 5: {
            // Products of 1 to 4 and 1 to 3 give page sizes 1, 2, 3, 4, 6, 8, 9 or 12.
            const qint32 pageSize = qint32(pick(1, 4) * pick(1, 3));
            read("summary checksum",
                [&](Storage& s) { return s.textMessageDao()->textMessageSummaryChecksum(roomId, pageSize); });
            break;
        }
        case 6:
        case 7:
            read("unread summary",
                [&](Storage& s) { return s.textMessageDao()->unreadTextMessagesSummary(userId); });
            break;
        case 8:
            read("authors", [&](Storage& s) { return s.textMessageDao()->userIdsByRoomId(roomId); });
            break;
        case 9:
            read("discussion chart", [&](Storage& s) { return s.textMessageDao()->discussionChart(roomId); });
            break;
        case 10: {
            const IssueChartFilter filter = randomFilter();
            read("issue chart", [&](Storage& s) { return s.textMessageDao()->issueChart(filter); });
            break;
        }
        case 11:
            read("relations of user", [&](Storage& s) {
                return s.userToRoomRelationDao()->selectUserToRoomRelationsByUserId(userId);
            });
            read("relations of room", [&](Storage& s) {
                return s.userToRoomRelationDao()->selectUserToRoomRelationsByRoomId(roomId);
            });
            read("relation", [&](Storage& s) {
                return s.userToRoomRelationDao()->selectUserToRoomRelation(userId, roomId);
            });
            break;
        case 12:
            // The check reads only the plain side, so both storages are asked, or neither.
            if (!m_plain->userToRoomRelationDao()->selectUserToRoomRelationsByUserId(userId).isEmpty()) {
                read("sharing users", [&](Storage& s) {
                    return s.userToRoomRelationDao()->selectUserIdsSharingRoomsWithUser(userId);
                });
            }
            break;
        case 13: {
            const qint64 attachmentId = anyAttachment();
            read("attachment",
                [&](Storage& s) { return s.attachmentDao()->selectAttachmentByAttachmentId(attachmentId); });
            read("attachments of message",
                [&](Storage& s) { return s.attachmentDao()->selectAttachmentsByTextMessageId(messageId); });
            break;
        }
        case 14: {
            const QList<qint64> ids = someOf(4, [this] { return anyAttachment(); });
            read("attachments",
                [&](Storage& s) { return s.attachmentDao()->selectAttachmentsByAttachmentIds(ids); });
            read("attachment map",
                [&](Storage& s) { return s.attachmentDao()->selectAttachmentIdToLastModifiedMap(roomId); });
            // A fixed page size of 2, unlike the varying size in the message checksum case.
            read("attachment checksum",
                [&](Storage& s) { return s.attachmentDao()->selectAttachmentSummaryChecksum(roomId, 2); });
            break;
        }
        case 15: {
            const qint64 attachmentId = anyAttachment();
            read("upload task", [&](Storage& s) {
                return s.attachmentUploadTaskDao()->selectAttachmentUploadTaskByAttachmentId(attachmentId);
            });
            read("download tasks", [&](Storage& s) {
                return s.attachmentDownloadTaskDao()->selectAllAttachmentDownloadTasks();
            });
            break;
        }
        case 16:
            read("server property", [&](Storage& s) {
                // Only the server id type is read, the one type that case 18 writes.
                return s.serverPropertyDao()->selectServerPropertyByType(ServerPropertyType::HalvetServerId);
            });
            break;
        case 17:
            read("users", [&](Storage& s) { return s.userDao()->selectAllUsers(); });
            read("admins", [&](Storage& s) { return s.userDao()->selectUsersByIsAdmin(true); });
            read("non-admins", [&](Storage& s) { return s.userDao()->selectUsersByIsAdmin(false); });
            read("user by name", [&](Storage& s) {
                // The searched name is the one addUser gives, so after a rename the exact and the
                // normalized lookups may answer differently, and each is compared on its own.
                return s.userDao()->selectUserByUserName(QStringLiteral("u%1").arg(userId));
            });
            read("user by normalized name", [&](Storage& s) {
                return s.userDao()->selectUserByNormalizedUserName(QStringLiteral("u%1").arg(userId));
            });
            break;
        default:
            // Rooms and the first three message ids by room and by user.
            read("rooms", [&](Storage& s) { return s.roomDao()->selectAllRooms(); });
            read("first ids of room",
                [&](Storage& s) { return s.textMessageDao()->firstTextMessageIdsByRoomId(roomId, 3); });
            read("first ids of user",
                [&](Storage& s) { return s.textMessageDao()->firstTextMessageIdsByUserId(userId, 3); });
            break;
        }
    }

    // Holds both database files and is removed with the fixture; declared first, so it is
    // destroyed after both storages.
    QTemporaryDir m_dir;
    std::unique_ptr<storage_impl::StorageImpl> m_plain;
    // Replaced on every restart in randomWrite; the plain storage is never reopened.
    std::unique_ptr<storage_cache_impl::StorageCacheImpl> m_cache;
    std::mt19937_64 m_random;
    // Highest user id added; every id from 1 to this value exists.
    qint64 m_userCount = 0;
    qint64 m_roomCount = 0;
    // Next message id to issue; ids below it were handed out but may since be deleted.
    qint64 m_nextMessageId = 1;
    qint64 m_nextAttachmentId = 1;
    // The current step, used in timestamps, texts and failure reports.
    int m_step = 0;
    int m_failures = 0;
};

TEST_P(DifferentialTest, EveryReadAnswersAsTheDatabase)
{
    // Refused writes and progress lines are expected here; keep them quiet.
    LogCapture log;
    // Each step is a write 45% of the time and a read otherwise; the loop ends after the step in
    // which the first failure was recorded.
    for (m_step = 0; m_step < kSteps && m_failures == 0; ++m_step) {
        if (chance(45)) {
            randomWrite();
        } else {
            randomRead();
        }
    }
    // At the end, with any rebuild taken over, every user's summary and
    // every room's indexes agree.
    QDeadlineTimer deadline(60000);
    while (m_cache->isRebuildingIndexes() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Every user and room ever added is checked once more, whatever the random reads happened to
    // cover.
    for (qint64 userId = 1; userId <= m_userCount; ++userId) {
        read("final unread summary",
            [&](Storage& s) { return s.textMessageDao()->unreadTextMessagesSummary(userId); });
    }
    for (qint64 roomId = 1; roomId <= m_roomCount; ++roomId) {
        read("final chart", [&](Storage& s) { return s.textMessageDao()->discussionChart(roomId); });
        read("final checksum",
            [&](Storage& s) { return s.textMessageDao()->textMessageSummaryChecksum(roomId, 3); });
        read("final authors", [&](Storage& s) { return s.textMessageDao()->userIdsByRoomId(roomId); });
    }
}

// Four seeds, each a full run of up to 1500 steps on new databases, since the fixture and SetUp
// are made anew for each parameter.
INSTANTIATE_TEST_SUITE_P(Seeds, DifferentialTest, ::testing::Values(1u, 2u, 3u, 4u));

} // namespace
