/*
 * Keeps two memo tables of charts computed by the text message DAO. Discussion charts are keyed by
 * room id and patched in place as messages of a cached room are inserted, updated or deleted.
 * Issue charts are keyed by a filter whose empty room set is first replaced by the rooms that
 * exist now, and they are all dropped whenever an Issue message is written. Only the discussion
 * charts are serialised, and a load replaces the table only when every pair reads back whole.
 */
#include "impl/ChartCaches.h"

#include "RoomDao.h"
#include "Storage.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace storage_cache_impl {

DiscussionChartCache::DiscussionChartCache(TextMessageDao* textMessageDao)
    : m_textMessageDao(textMessageDao)
{
}

// A miss asks the DAO once and files the result, so later calls for the same room return the
// stored chart without a query.
DiscussionChart DiscussionChartCache::discussionChart(qint64 roomId)
{
    auto it = m_chartsByRoomId.constFind(roomId);
    if (it == m_chartsByRoomId.cend()) {
        it = m_chartsByRoomId.insert(roomId, m_textMessageDao->discussionChart(roomId));
    }
    return it.value();
}

// A room not in the table is left alone; its chart is built from the DAO on its next read.
void DiscussionChartCache::onTextMessageInserted(const TextMessage& textMessage)
{
    const auto it = m_chartsByRoomId.find(textMessage.roomId());
    if (it != m_chartsByRoomId.end()) {
        it->onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(textMessage);
    }
}

// An update is patched as the old message leaving and the new one arriving, so a message moved to
// another room leaves the old room's chart and joins the new one's, for whichever of the two is
// cached.
void DiscussionChartCache::onTextMessageUpdated(
    const TextMessage& textMessage, const TextMessage& oldTextMessage)
{
    onTextMessageDeleted(oldTextMessage);
    onTextMessageInserted(textMessage);
}

void DiscussionChartCache::onTextMessageDeleted(const TextMessage& textMessage)
{
    const auto it = m_chartsByRoomId.find(textMessage.roomId());
    if (it != m_chartsByRoomId.end()) {
        it->onTextMessageDeleted_usedByDiscussionChartCacheOnly(textMessage);
    }
}

QByteArray DiscussionChartCache::toByteArray() const
{
    ArgList args;
    for (auto it = m_chartsByRoomId.cbegin(); it != m_chartsByRoomId.cend(); ++it) {
        args.append(it.key());
        args.append(it.value().toByteArray());
    }
    return args.toByteArray();
}

// Pairs are read into a separate hash that is assigned only at the end, so every early return of
// false leaves the current charts untouched.
bool DiscussionChartCache::fromByteArray(const QByteArray& bytes)
{
    ArgReader reader(bytes);
    QHash<qint64, DiscussionChart> loaded;
    while (reader.hasNext()) {
        const qint64 roomId = reader.readInt64();
        const DiscussionChart chart = DiscussionChart::fromByteArray(reader.readByteArray());
        // A missing or mistyped item reads as empty bytes: a null chart. A
        // chart filed under another room would be patched with the wrong
        // room's messages (and refused every time), so it counts as damage.
        if (chart.isNull() || chart.roomId() != roomId) {
            return false;
        }
        loaded.insert(roomId, chart);
    }
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    m_chartsByRoomId = loaded;
    return true;
}

IssueChartCache::IssueChartCache(TextMessageDao* textMessageDao, Storage* storageCache)
    : m_textMessageDao(textMessageDao)
    , m_storageCache(storageCache)
{
}

// The filter is normalised before lookup, so a filter with no rooms and one naming every current
// room share one entry; with rooms 1 and 2, an empty room set becomes {1, 2}. The key holds the
// rooms at the time of the call, so a room created later gives a new key and a fresh DAO query.
IssueChart IssueChartCache::issueChart(const IssueChartFilter& filter)
{
    FlatSet<qint64> roomIds = filter.roomIds();
    if (roomIds.isEmpty()) {
        roomIds = m_storageCache->roomDao()->selectAllRooms().roomIds();
    }
    const IssueChartFilter key(filter.userIds(), roomIds, filter.assigneeIds(), filter.issueTypes(),
        filter.issueStatuses(), filter.priorities(), filter.includeUnassigned());
    auto it = m_chartsByFilter.constFind(key);
    if (it == m_chartsByFilter.cend()) {
        it = m_chartsByFilter.insert(key, m_textMessageDao->issueChart(key));
    }
    return it.value();
}

void IssueChartCache::clearIfIssue(const TextMessage& textMessage)
{
    if (textMessage.textMessageType() == TextMessageType::Issue) {
        clear();
    }
}

void IssueChartCache::onTextMessageInserted(const TextMessage& textMessage)
{
    clearIfIssue(textMessage);
}

// Both versions are checked, so an update that turns a message into an Issue, or an Issue into
// another type, still drops the charts.
void IssueChartCache::onTextMessageUpdated(const TextMessage& textMessage, const TextMessage& oldTextMessage)
{
    clearIfIssue(oldTextMessage);
    clearIfIssue(textMessage);
}

void IssueChartCache::onTextMessageDeleted(const TextMessage& textMessage)
{
    clearIfIssue(textMessage);
}

} // namespace storage_cache_impl
