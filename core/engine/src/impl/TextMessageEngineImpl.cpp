/*
 * Creates, updates, deletes and reads text messages over the text message data-access object, and
 * hides messages of rooms that BackgroundDeleter marks as hidden. Writes check the author, the
 * room and, for a comment, its parent before touching storage, and emit an engineEvent afterwards.
 * An update that changes a message's ids becomes a delete followed by a create. Deletion walks the
 * discussion tree with its own stack and removes each message's attachments through the attachment
 * engine before the row. Read state is written by storage and mirrored as local data items. Reads
 * that need rebuilt indexes wait for storage's callback.
 */
#include "impl/TextMessageEngineImpl.h"

#include "AttachmentDao.h"
#include "AttachmentEngine.h"
#include "Engine.h"
#include "EngineEvents.h"
#include "LocalDataItemEngine.h"
#include "RoomDao.h"
#include "Storage.h"
#include "TextMessageDao.h"
#include "UserDao.h"
#include "UserToRoomRelationEngine.h"
#include "impl/BackgroundDeleter.h"

#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <vector>

namespace engine_impl {

TextMessageEngineImpl::TextMessageEngineImpl(
    Storage* storage, Engine* engine, BackgroundDeleter* backgroundDeleter)
    : TextMessageEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
    , m_backgroundDeleter(backgroundDeleter)
{
}

qint64 TextMessageEngineImpl::nextTextMessageId()
{
    return m_storage->textMessageDao()->nextTextMessageId();
}

// ---------------------------------------------------------------------------
// Creation and update

bool TextMessageEngineImpl::roomExists(qint64 roomId)
{
    // A room being deleted takes no messages: its rows are going.
    return !m_backgroundDeleter->isRoomHidden(roomId)
        && !m_storage->roomDao()->selectRoomByRoomId(roomId).isNull();
}

bool TextMessageEngineImpl::hasValidKeys(const TextMessage& textMessage)
{
    // The checks run in the order author, room, then parent; the first failure logs and returns
    // false.
    if (m_storage->userDao()->selectUserByUserId(textMessage.userId()).isNull()) {
        qCritical() << Engine::userNotFoundText(textMessage.userId());
        return false;
    }
    if (!roomExists(textMessage.roomId())) {
        qCritical() << Engine::roomNotFoundText(textMessage.roomId());
        return false;
    }
    // A main-thread message has no parent to check.
    if (!textMessage.isInDiscussion()) {
        return true;
    }
    // A comment hangs under a main-thread message of its own room. Anything
    // else would make the discussion tree loop or dangle, and deleting a
    // message walks that tree.
    const qint64 parentId = textMessage.parentTextMessageId();
    // For example, message 5 with parent 5 is refused before any lookup.
    if (parentId == textMessage.textMessageId()) {
        qCritical() << "TextMessage cannot be its own parent, textMessageId=" << parentId;
        return false;
    }
    const TextMessage parent = m_storage->textMessageDao()->textMessageByTextMessageId(parentId);
    if (parent.isNull()) {
        qCritical() << Engine::textMessageNotFoundText(parentId);
        return false;
    }
    // Discussions are one level deep: the parent must itself be a main-thread message.
    if (parent.isInDiscussion()) {
        qCritical() << Engine::topLevelTextMessageExpectedText(parentId);
        return false;
    }
    if (parent.roomId() != textMessage.roomId()) {
        qCritical() << "Parent TextMessage is in another room, parentTextMessageId=" << parentId
                    << "roomId=" << textMessage.roomId();
        return false;
    }
    return true;
}

bool TextMessageEngineImpl::doCreateTextMessage(const TextMessage& textMessage)
{
    TextMessageDao* dao = m_storage->textMessageDao();
    // A duplicate id is refused before the key checks run.
    if (!dao->textMessageByTextMessageId(textMessage.textMessageId()).isNull()) {
        qCritical() << Engine::textMessageAlreadyExistsText(textMessage.textMessageId());
        return false;
    }
    if (!hasValidKeys(textMessage)) {
        return false;
    }
    // The insert happens only after both checks pass.
    dao->insertTextMessage(textMessage);
    return true;
}

void TextMessageEngineImpl::createTextMessage(const TextMessage& textMessage)
{
    if (!doCreateTextMessage(textMessage)) {
        qDebug() << "doCreateTextMessage failed";
        return;
    }
    // A single-message set; the batch path passes false for this flag.
    emit engineEvent(TextMessagesCreatedEngineEvent(TextMessageSet(textMessage), true));
}

qint64 TextMessageEngineImpl::createTextMessage(qint64 userId, qint64 roomId, qint64 parentTextMessageId,
    TextMessageType textMessageType, TextMarkupType textMarkupType, const QString& text,
    const TextMessageProperties& properties)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A new message has been read by its author alone, when he wrote it.
    TextMessageProperties newProperties = properties;
    TextMessageReadTimestamps readTimestamps;
    readTimestamps.insert(userId, now);
    newProperties.setTextMessageReadTimestamps(readTimestamps);

    // The id is taken before creation and returned even when creation is refused.
    const qint64 textMessageId = nextTextMessageId();
    createTextMessage(TextMessage(textMessageId, userId, roomId, parentTextMessageId, textMessageType,
        textMarkupType, text, newProperties, now, now));
    // Callers look the id up to learn whether the message was stored.
    return textMessageId;
}

bool TextMessageEngineImpl::replaceTextMessage(
    const TextMessage& storedTextMessage, const TextMessage& textMessage)
{
    qWarning() << "TextMessage database keys or parent changed";
    // Nothing is deleted unless the new version can be stored: a refused
    // change must not cost the message its comments and attachments.
    if (!hasValidKeys(textMessage)) {
        return false;
    }
    // This removes the stored message's comments and attachments and emits their deletion events
    // before the new version is inserted.
    deleteTextMessage(storedTextMessage.textMessageId());
    // doCreateTextMessage repeats the key checks and also checks that the id is free again.
    if (!doCreateTextMessage(textMessage)) {
        // Only a listener of the deletion can have taken the id back.
        qCritical() << "TextMessage deleted but not re-created with its new keys, textMessageId="
                    << textMessage.textMessageId();
        return false;
    }
    return true;
}

bool TextMessageEngineImpl::doUpdateTextMessage(const TextMessage& textMessage, TextMessage* oldTextMessage)
{
    TextMessageDao* dao = m_storage->textMessageDao();
    // A direct DAO read, so a message in a hidden room is found here; roomExists then refuses it
    // on the same-ids path.
    const TextMessage stored = dao->textMessageByTextMessageId(textMessage.textMessageId());
    if (stored.isNull()) {
        qCritical() << Engine::textMessageNotFoundText(textMessage.textMessageId());
        return false;
    }
    // When hasSameIds holds, the row is updated in place after the author and room are rechecked;
    // otherwise the message is replaced.
    if (stored.hasSameIds(textMessage)) {
        if (m_storage->userDao()->selectUserByUserId(textMessage.userId()).isNull()) {
            qCritical() << Engine::userNotFoundText(textMessage.userId());
            return false;
        }
        if (!roomExists(textMessage.roomId())) {
            qCritical() << Engine::roomNotFoundText(textMessage.roomId());
            return false;
        }
        dao->updateTextMessage(textMessage);
    } else if (!replaceTextMessage(stored, textMessage)) {
        return false;
    }
    *oldTextMessage = stored;
    // oldTextMessage is written only on success, and it holds the row as it was before the change.
    return true;
}

void TextMessageEngineImpl::updateTextMessage(const TextMessage& textMessage)
{
    TextMessage oldTextMessage;
    if (!doUpdateTextMessage(textMessage, &oldTextMessage)) {
        return;
    }
    // The event carries the new version and the version it replaced.
    emit engineEvent(
        TextMessagesUpdatedEngineEvent(TextMessageSet(textMessage), TextMessageSet(oldTextMessage)));
}

void TextMessageEngineImpl::createOrUpdateTextMessages(const QList<TextMessage>& textMessages)
{
    // Keyed by id, so a repeated id in the input keeps its last successful version, and values()
    // come out in ascending id order.
    QMap<qint64, TextMessage> created;
    QMap<qint64, TextMessage> updated;
    QMap<qint64, TextMessage> old;
    for (const TextMessage& textMessage : textMessages) {
        // The engine's filtered read: a message of a hidden room reads as null and takes the
        // create path, where the DAO finds its row and refuses it.
        const TextMessage stored = textMessageByTextMessageId(textMessage.textMessageId());
        if (stored.isNull()) {
            if (doCreateTextMessage(textMessage)) {
                created.insert(textMessage.textMessageId(), textMessage);
            }
        } else if (stored.hasSameIds(textMessage)) {
            TextMessage oldTextMessage;
            if (doUpdateTextMessage(textMessage, &oldTextMessage)) {
                updated.insert(textMessage.textMessageId(), textMessage);
                old.insert(textMessage.textMessageId(), oldTextMessage);
            }
        } else if (replaceTextMessage(stored, textMessage)) {
            // A replaced message is reported as created; its deletion events were already sent by
            // deleteTextMessage.
            created.insert(textMessage.textMessageId(), textMessage);
        }
    }
    // At most one created event and one updated event per batch, and the created event comes
    // first.
    if (!created.isEmpty()) {
        emit engineEvent(TextMessagesCreatedEngineEvent(TextMessageSet(created.values()), false));
    }
    if (!updated.isEmpty()) {
        emit engineEvent(
            TextMessagesUpdatedEngineEvent(TextMessageSet(updated.values()), TextMessageSet(old.values())));
    }
}

// ---------------------------------------------------------------------------
// Deletion

void TextMessageEngineImpl::deleteTextMessage(qint64 textMessageId)
{
    // Depth first, comments before the message they hang under, each comment
    // in ascending id order and read when its turn comes (an earlier
    // deletion's listeners may have changed things). The walk keeps its own
    // stack and never enters a message twice, so stored data whose parents
    // loop (a message under itself, two comments under each other) or chain
    // deep ends like any other tree instead of exhausting the call stack.
    struct Pending
    {
        TextMessage textMessage;
        QList<qint64> commentIds;
        qsizetype nextComment = 0;
    };
    TextMessageDao* dao = m_storage->textMessageDao();
    // Every id ever entered, including ones not found, so no id is looked up twice in one walk.
    QSet<qint64> entered;
    std::vector<Pending> pending;
    // Marks the id before reading it; a missing message logs and pushes nothing.
    const auto enter = [&](qint64 id) {
        entered.insert(id);
        const TextMessage textMessage = dao->textMessageByTextMessageId(id);
        if (textMessage.isNull()) {
            qCritical() << Engine::textMessageNotFoundText(id);
            return;
        }
        // The room's chart is read again for each entered message, so comments added by an earlier
        // deletion's listeners are seen.
        const DiscussionChart chart = dao->discussionChart(textMessage.roomId());
        pending.push_back({ textMessage, chart.discussionTextMessageIds(id).toList() });
    };

    enter(textMessageId);
    while (!pending.empty()) {
        // top is not used after enter, because push_back can move the vector's elements; continue
        // re-reads the back.
        Pending& top = pending.back();
        if (top.nextComment < top.commentIds.size()) {
            // Post-increment: this comment is consumed even if it turns out to be already entered.
            // For main message 1 with comments 4 and 9, the walk deletes 4, then 9, then 1.
            const qint64 commentId = top.commentIds.at(top.nextComment++);
            if (entered.contains(commentId)) {
                qWarning() << "TextMessage discussion loops back to textMessageId=" << commentId;
            } else {
                enter(commentId);
            }
            continue;
        }
        // Copied before pop_back, which destroys the element.
        const TextMessage textMessage = top.textMessage;
        pending.pop_back();
        deleteTextMessageWithoutComments(textMessage);
    }
}

void TextMessageEngineImpl::deleteTextMessageWithoutComments(const TextMessage& textMessage)
{
    // The attachment rows reference the message row, so they go first.
    const AttachmentSet attachments
        = m_storage->attachmentDao()->selectAttachmentsByTextMessageId(textMessage.textMessageId());
    AttachmentEngine* attachmentEngine = m_engine->attachmentEngine();
    // One deleteAttachment call per attachment, all before the message row is removed.
    for (const Attachment& attachment : attachments) {
        attachmentEngine->deleteAttachment(attachment.attachmentId());
    }
    m_storage->textMessageDao()->deleteTextMessageByTextMessageId(textMessage.textMessageId());
    // One event per message, carrying the message as it was read when its turn came.
    emit engineEvent(TextMessageDeletedEngineEvent(textMessage));
}

void TextMessageEngineImpl::deleteTextMessages(const QList<qint64>& textMessageIds)
{
    // A comment deleted with its main-thread message earlier in the loop is
    // reported as not found when its own turn comes.
    for (const qint64 textMessageId : textMessageIds) {
        deleteTextMessage(textMessageId);
    }
}

void TextMessageEngineImpl::deleteTextMessagesByUserId(qint64 userId)
{
    // Every message of the user, in ascending id order.
    deleteTextMessages(m_storage->textMessageDao()->textMessageIdsByUserId(userId).toList());
}

void TextMessageEngineImpl::deleteTextMessagesByRoomId(qint64 roomId)
{
    // QMap keys ascend, so a room's messages are deleted from the lowest id up.
    deleteTextMessages(m_storage->textMessageDao()->textMessageIdToLastModifiedMap(roomId).toMap().keys());
}

void TextMessageEngineImpl::deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange& range)
{
    // The same deletion as for a whole room, limited to the ids in the range.
    deleteTextMessages(
        m_storage->textMessageDao()->textMessageIdToLastModifiedMapInRange(roomId, range).toMap().keys());
}

// ---------------------------------------------------------------------------
// Reads

TextMessage TextMessageEngineImpl::textMessageByTextMessageId(qint64 textMessageId)
{
    // A raw read, then the hidden-room filter; a null message needs no room check.
    const TextMessage textMessage = m_storage->textMessageDao()->textMessageByTextMessageId(textMessageId);
    // The rows of a room being deleted are going: none of them is there to
    // be read, changed or answered.
    if (!textMessage.isNull() && m_backgroundDeleter->isRoomHidden(textMessage.roomId())) {
        return TextMessage();
    }
    return textMessage;
}

TextMessage TextMessageEngineImpl::previousTextMessageInRoom(qint64 textMessageId)
{
    const TextMessage textMessage = textMessageByTextMessageId(textMessageId);
    if (textMessage.isNull()) {
        return TextMessage();
    }
    // The map's keys ascend, so the previous message is the next lower key. For ids {3,8,12}, 8
    // gives 3 and 3 gives null.
    const QMap<qint64, qint64> ids = textMessageIdToLastModifiedMap(textMessage.roomId()).toMap();
    const auto found = ids.constFind(textMessageId);
    // Null when the id is missing from the map or is the room's first.
    if (found == ids.cend() || found == ids.cbegin()) {
        return TextMessage();
    }
    return textMessageByTextMessageId(std::prev(found).key());
}

TextMessage TextMessageEngineImpl::latestTextMessageInRoom(qint64 roomId)
{
    // Asks for at most one message after id 0 and takes the first. This read goes straight to the
    // DAO, without the hidden-room filter.
    const TextMessageSet latest = m_storage->textMessageDao()->textMessagesAfterTextMessageId(roomId, 0, 1);
    return latest.isEmpty() ? TextMessage() : latest.textMessages().constFirst();
}

TextMessage TextMessageEngineImpl::latestTextMessageOfUserInRoom(qint64 userId, qint64 roomId)
{
    return m_storage->textMessageDao()->latestTextMessageOfUserInRoom(userId, roomId);
}

TextMessage TextMessageEngineImpl::latestMainThreadTextMessageInRoom(qint64 roomId)
{
    return m_storage->textMessageDao()->latestMainThreadTextMessageInRoom(roomId);
}

TextMessage TextMessageEngineImpl::latestMainThreadTextMessageOfUserInRoom(qint64 userId, qint64 roomId)
{
    const QList<qint64> ids
        = m_storage->textMessageDao()->textMessageIdsByUserIdAndRoomId(userId, roomId).toList();
    // Walks from the highest id down; the first visible main-thread message found is returned.
    for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
        const TextMessage textMessage = textMessageByTextMessageId(*it);
        if (!textMessage.isNull() && !textMessage.isInDiscussion()) {
            return textMessage;
        }
    }
    return TextMessage();
}

TextMessage TextMessageEngineImpl::latestTextMessageOfUserInDiscussion(
    qint64 userId, qint64 mainTextMessageId)
{
    FlatSet<qint64> ids = discussionTextMessageIds(mainTextMessageId);
    // The main-thread message itself is the last candidate.
    ids.insert(mainTextMessageId);
    // Walked from the highest id down. If the main message is missing or is a comment, the set
    // holds only its id, and that one id is checked.
    const QList<qint64>& candidates = ids.toList();
    for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
        const TextMessage textMessage = textMessageByTextMessageId(*it);
        if (!textMessage.isNull() && textMessage.userId() == userId) {
            return textMessage;
        }
    }
    return TextMessage();
}

TextMessageSet TextMessageEngineImpl::textMessagesByTextMessageIds(
    const QList<qint64>& textMessageIds, qint64 requesterUserId)
{
    const TextMessageSet textMessages
        = m_storage->textMessageDao()->textMessagesByTextMessageIds(textMessageIds);
    // Messages outside the requester's rooms are dropped without a log.
    const FlatSet<qint64> roomIds = roomIdsOfUser(requesterUserId);
    QList<TextMessage> visible;
    for (const TextMessage& textMessage : textMessages) {
        if (roomIds.contains(textMessage.roomId())) {
            visible.append(textMessage);
        }
    }
    return TextMessageSet(visible);
}

TextMessageSet TextMessageEngineImpl::textMessagesByRoomIdsAndType(
    const QList<qint64>& roomIds, TextMessageType textMessageType)
{
    return m_storage->textMessageDao()->textMessagesByRoomIdsAndType(roomIds, textMessageType);
}

IssueChart TextMessageEngineImpl::issueChart(const IssueChartFilter& filter)
{
    return m_storage->textMessageDao()->issueChart(filter);
}

QList<qint64> TextMessageEngineImpl::meetingTextMessageIdsOfUser(qint64 userId)
{
    // The user's rooms come from his memberships: a membership cannot
    // outlive its room, so these are the ids of the rooms he belongs to.
    const FlatSet<qint64> roomIds = roomIdsOfUser(userId);
    // A user with no rooms gets an empty list without a DAO query.
    if (roomIds.isEmpty()) {
        return {};
    }
    QList<TextMessage> meetings
        = textMessagesByRoomIdsAndType(roomIds.toList(), TextMessageType::Meeting).textMessages();
    // A meeting without a date has the null duration, whose date is 0.
    std::stable_sort(meetings.begin(), meetings.end(), [](const TextMessage& a, const TextMessage& b) {
        // Ascending by date. stable_sort keeps the DAO's order among meetings with equal dates,
        // including all the undated ones at 0.
        return a.properties().dateTimeDuration().dateTimeUtcMillis()
            < b.properties().dateTimeDuration().dateTimeUtcMillis();
    });
    QList<qint64> ids;
    ids.reserve(meetings.size());
    for (const TextMessage& meeting : meetings) {
        ids.append(meeting.textMessageId());
    }
    return ids;
}

EntityIdToLastModifiedMap TextMessageEngineImpl::textMessageIdToLastModifiedMapInRange(
    qint64 roomId, const EntityIdRange& range)
{
    return m_storage->textMessageDao()->textMessageIdToLastModifiedMapInRange(roomId, range);
}

EntityIdToLastModifiedMap TextMessageEngineImpl::textMessageIdToLastModifiedMap(qint64 roomId)
{
    return m_storage->textMessageDao()->textMessageIdToLastModifiedMap(roomId);
}

DiscussionChart TextMessageEngineImpl::discussionChart(qint64 roomId)
{
    return m_storage->textMessageDao()->discussionChart(roomId);
}

FlatSet<qint64> TextMessageEngineImpl::discussionTextMessageIds(qint64 mainTextMessageId)
{
    // A missing message or a comment logs and yields the empty set.
    const TextMessage textMessage = textMessageByTextMessageId(mainTextMessageId);
    if (textMessage.isNull()) {
        qCritical() << Engine::textMessageNotFoundText(mainTextMessageId);
        return {};
    }
    if (textMessage.isInDiscussion()) {
        qCritical() << Engine::topLevelTextMessageExpectedText(mainTextMessageId);
        return {};
    }
    return discussionChart(textMessage.roomId()).discussionTextMessageIds(mainTextMessageId);
}

FlatSet<qint64> TextMessageEngineImpl::discussionParticipantUserIds(qint64 mainTextMessageId)
{
    FlatSet<qint64> userIds;
    // A FlatSet, so each commenter appears once; the main message's author is added only if he
    // also commented.
    for (const qint64 commentId : discussionTextMessageIds(mainTextMessageId)) {
        const TextMessage comment = textMessageByTextMessageId(commentId);
        if (comment.isNull()) {
            qCritical() << Engine::textMessageNotFoundText(commentId);
            continue;
        }
        userIds.insert(comment.userId());
    }
    return userIds;
}

QByteArray TextMessageEngineImpl::textMessageSummaryChecksum(qint64 roomId, qint32 textMessagesPerPage)
{
    return m_storage->textMessageDao()->textMessageSummaryChecksum(roomId, textMessagesPerPage);
}

TextMessageSet TextMessageEngineImpl::textMessagesAfterTextMessageId(
    qint64 roomId, qint64 textMessageId, qint32 limit)
{
    return m_storage->textMessageDao()->textMessagesAfterTextMessageId(roomId, textMessageId, limit);
}

TextMessageSet TextMessageEngineImpl::previousTextMessagesInThread(
    qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit)
{
    return m_storage->textMessageDao()->previousTextMessagesInThread(
        roomId, parentTextMessageId, textMessageId, limit);
}

TextMessageSet TextMessageEngineImpl::nextTextMessagesInThread(
    qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, qint32 limit)
{
    return m_storage->textMessageDao()->nextTextMessagesInThread(
        roomId, parentTextMessageId, textMessageId, limit);
}

UnreadTextMessagesSummary TextMessageEngineImpl::unreadTextMessagesSummary(qint64 userId)
{
    return m_storage->textMessageDao()->unreadTextMessagesSummary(userId);
}

void TextMessageEngineImpl::whenIndexesRebuilt(QObject* context, std::function<void()> callback)
{
    // The engine may go before the context, with a call still queued.
    const QPointer<TextMessageEngineImpl> engine(this);
    // Storage receives the context; the callback is dropped once this engine is destroyed.
    m_storage->whenIndexesRebuilt(context, [engine, callback = std::move(callback)] {
        if (engine) {
            callback();
        }
    });
}

void TextMessageEngineImpl::unreadTextMessagesSummaryWhenReady(
    qint64 userId, QObject* context, std::function<void(const UnreadTextMessagesSummary&)> receiver)
{
    // Captures this; whenIndexesRebuilt's engine check guards the call.
    whenIndexesRebuilt(context,
        [this, userId, receiver = std::move(receiver)] { receiver(unreadTextMessagesSummary(userId)); });
}

FlatSet<qint64> TextMessageEngineImpl::userIdsByRoomId(qint64 roomId)
{
    return m_storage->textMessageDao()->userIdsByRoomId(roomId);
}

qint64 TextMessageEngineImpl::textMessageCount()
{
    return m_storage->textMessageDao()->textMessageCount();
}

FlatSet<qint64> TextMessageEngineImpl::roomIdsOfUser(qint64 userId)
{
    // Membership comes from the user-to-room relation engine.
    return FlatSet<qint64>(m_engine->userToRoomRelationEngine()->roomIdsOfUser(userId));
}

// ---------------------------------------------------------------------------
// Read state

void TextMessageEngineImpl::setTextMessagesReadTimestamps(
    qint64 readerUserId, const QMap<qint64, qint64>& readUtcMillisById)
{
    // The reader's rooms are read once for the whole map.
    const FlatSet<qint64> roomIds = roomIdsOfUser(readerUserId);
    TextMessageDao* dao = m_storage->textMessageDao();
    QList<TextMessage> newTextMessages;
    QList<TextMessage> oldTextMessages;
    for (auto it = readUtcMillisById.cbegin(); it != readUtcMillisById.cend(); ++it) {
        const TextMessage stored = dao->textMessageByTextMessageId(it.key());
        if (stored.isNull()) {
            qCritical() << Engine::textMessageNotFoundText(it.key());
            continue;
        }
        if (!roomIds.contains(stored.roomId())) {
            qCritical()
                << "Cannot set read timestamp because the reader is not related to the room in which the "
                   "text message is located.";
            continue;
        }
        // A client's clock may run ahead or send nonsense: no read time lies
        // in the future or before the epoch.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // For example, -5 becomes 0 and now + 60000 becomes now.
        const qint64 readUtcMillis = std::clamp(it.value(), qint64(0), now);

        TextMessage textMessage = stored;
        TextMessageReadTimestamps readTimestamps = textMessage.properties().textMessageReadTimestamps();
        // insert replaces the reader's earlier entry, whether that entry was earlier or later than
        // this one.
        readTimestamps.insert(readerUserId, readUtcMillis);
        textMessage.properties().setTextMessageReadTimestamps(readTimestamps);
        // The last-modified time is bumped to now, not to the read time.
        textMessage.setLastModifiedUtcMillis(now);
        dao->updateTextMessage(textMessage);
        newTextMessages.append(textMessage);
        oldTextMessages.append(stored);
    }
    if (!newTextMessages.isEmpty()) {
        // One updated event for all changed messages; it is skipped when none changed.
        emit engineEvent(
            TextMessagesUpdatedEngineEvent(TextMessageSet(newTextMessages), TextMessageSet(oldTextMessages)));
    }
}

void TextMessageEngineImpl::markTextMessagesAsRead(const QList<qint64>& textMessageIds, qint64 userId)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Only messages the reader can see: his read time in anyone else's
    // message would show as a read receipt in a room he is not in.
    const FlatSet<qint64> roomIds = roomIdsOfUser(userId);
    QList<qint64> readableIds;
    qsizetype refusedCount = 0;
    // Ids with no stored message are counted neither as readable nor as refused.
    for (const TextMessage& textMessage :
        m_storage->textMessageDao()->textMessagesByTextMessageIds(textMessageIds)) {
        if (roomIds.contains(textMessage.roomId())) {
            readableIds.append(textMessage.textMessageId());
        } else {
            ++refusedCount;
        }
    }
    if (refusedCount > 0) {
        qCritical()
            << "Cannot mark text messages as read because the reader is not related to their rooms, count:"
            << refusedCount;
    }
    if (!readableIds.isEmpty()) {
        // Only what storage really marked is recorded.
        const FlatSet<qint64> markedIds
            = m_storage->textMessageDao()->setReadTimestamps(readableIds, userId, now);
        if (!markedIds.isEmpty()) {
            m_engine->localDataItemEngine()->createTextMessagesReadTimestamps(markedIds.toList(), now);
        }
    }
    // Emitted even when nothing was marked or every message was refused.
    emit engineEvent(TextMessagesMarkedAsReadEngineEvent(userId));
}

void TextMessageEngineImpl::markRoomAsRead(qint64 roomId, qint64 userId)
{
    // A non-member is refused before any write, and no event is emitted.
    if (!roomIdsOfUser(userId).contains(roomId)) {
        qCritical() << Engine::userToRoomRelationNotFoundText(userId, roomId);
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Storage marks the whole room and returns the ids it changed.
    const FlatSet<qint64> markedIds = m_storage->textMessageDao()->markRoomAsRead(roomId, userId, now);
    if (!markedIds.isEmpty()) {
        m_engine->localDataItemEngine()->createTextMessagesReadTimestamps(markedIds.toList(), now);
    }
    // Emitted whether or not any message changed.
    emit engineEvent(TextMessagesMarkedAsReadEngineEvent(userId));
}

} // namespace engine_impl
