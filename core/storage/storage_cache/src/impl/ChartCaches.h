#pragma once

#include "TextMessageDao.h"

#include <QHash>

class Storage;

namespace storage_cache_impl {

// Per room read, the room's discussion chart, patched in place by the message
// writes of cached rooms (a write never builds a chart). Part of the cache
// snapshot. Does not own the DAO.
class DiscussionChartCache
{
public:
    explicit DiscussionChartCache(TextMessageDao* textMessageDao);

    DiscussionChart discussionChart(qint64 roomId);

    void onTextMessageInserted(const TextMessage& textMessage);
    void onTextMessageUpdated(const TextMessage& textMessage, const TextMessage& oldTextMessage);
    void onTextMessageDeleted(const TextMessage& textMessage);
    void forgetRoom(qint64 roomId) { m_chartsByRoomId.remove(roomId); }
    void clear() { m_chartsByRoomId.clear(); }
    qint64 size() const { return m_chartsByRoomId.size(); }

    // An ArgList of (Int64 room id, ByteArray chart) pairs in hash order.
    QByteArray toByteArray() const;
    // Replaces the content and returns true; false with the content kept for
    // a damaged chart (silently) or an unreadable list (logged).
    bool fromByteArray(const QByteArray& bytes);

private:
    TextMessageDao* m_textMessageDao;
    QHash<qint64, DiscussionChart> m_chartsByRoomId;
};

// Per normalised filter, the issue chart the DAO computed, all forgotten when
// an Issue message is written. Does not own the DAO nor the storage cache,
// through which it reaches the rooms.
class IssueChartCache
{
public:
    IssueChartCache(TextMessageDao* textMessageDao, Storage* storageCache);

    // A filter without rooms stands for every room that exists now.
    IssueChart issueChart(const IssueChartFilter& filter);

    void onTextMessageInserted(const TextMessage& textMessage);
    void onTextMessageUpdated(const TextMessage& textMessage, const TextMessage& oldTextMessage);
    void onTextMessageDeleted(const TextMessage& textMessage);
    void clear() { m_chartsByFilter.clear(); }
    qint64 size() const { return m_chartsByFilter.size(); }

private:
    void clearIfIssue(const TextMessage& textMessage);

    TextMessageDao* m_textMessageDao;
    QHash<IssueChartFilter, IssueChart> m_chartsByFilter;
    Storage* m_storageCache;
};

} // namespace storage_cache_impl
