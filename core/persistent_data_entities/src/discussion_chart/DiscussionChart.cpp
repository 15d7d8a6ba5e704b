/*
 * Implements the room chart: two read queries over the discussion map, two modifiers that first
 * pass the canBeModifiedBy guard and then update the main-thread set, the discussion map and the
 * time map together, and byte conversion that hands both directions to DiscussionChartSerializer.
 * toString builds a one-line summary of sizes.
 */
#include "discussion_chart/DiscussionChart.h"

#include "discussion_chart/DiscussionChartSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "text_message/TextMessage.h"

// The only way to a non-null chart; the three collections are taken as given, with no check that
// they agree with each other.
DiscussionChart::DiscussionChart(qint64 roomId, const FlatSet<qint64>& mainThreadTextMessageIds,
    const QMap<qint64, FlatSet<qint64>>& discussionIdToTextMessageIds,
    const QMap<qint64, qint64>& textMessageIdToCreatedUtcMillis)
    : m_isNull(false)
    , m_roomId(roomId)
    , m_mainThreadTextMessageIds(mainThreadTextMessageIds)
    , m_discussionIdToTextMessageIds(discussionIdToTextMessageIds)
    , m_textMessageIdToCreatedUtcMillis(textMessageIdToCreatedUtcMillis)
{
}

FlatSet<qint64> DiscussionChart::discussionTextMessageIds(qint64 mainThreadTextMessageId) const
{
    // QMap::value gives a default-constructed, empty set for a missing key, so an id with no
    // comments, or an unknown id, yields an empty set.
    return m_discussionIdToTextMessageIds.value(mainThreadTextMessageId);
}

bool DiscussionChart::hasDiscussion(qint64 mainThreadTextMessageId) const
{
    return m_discussionIdToTextMessageIds.contains(mainThreadTextMessageId);
}

bool DiscussionChart::canBeModifiedBy(const TextMessage& textMessage) const
{
    // Checked before the room, so a null chart, whose room id is 0, refuses even a message of room
    // 0.
    if (m_isNull) {
        qCritical() << "The modifier method cannot be called on a null DiscussionChart.";
        return false;
    }
    if (textMessage.roomId() != m_roomId) {
        qCritical() << "Wrong roomId";
        return false;
    }
    return true;
}

void DiscussionChart::onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(
    const TextMessage& textMessage)
{
    if (!canBeModifiedBy(textMessage))
        return;
    if (textMessage.isInDiscussion()) {
        // The parent goes into the main thread as well, so a comment that arrives before its
        // parent still leaves the parent there; operator[] on the next line creates the parent's
        // entry on its first comment.
        m_mainThreadTextMessageIds.insert(textMessage.parentTextMessageId());
        m_discussionIdToTextMessageIds[textMessage.parentTextMessageId()].insert(textMessage.textMessageId());
    } else {
        m_mainThreadTextMessageIds.insert(textMessage.textMessageId());
    }
    // insert replaces an existing time, which is how an update resets it; only this message's time
    // is set, never the parent's.
    m_textMessageIdToCreatedUtcMillis.insert(textMessage.textMessageId(), textMessage.createdUtcMillis());
}

void DiscussionChart::onTextMessageDeleted_usedByDiscussionChartCacheOnly(const TextMessage& textMessage)
{
    if (!canBeModifiedBy(textMessage))
        return;
    m_mainThreadTextMessageIds.remove(textMessage.textMessageId());
    if (textMessage.isInDiscussion()) {
        // Example: parent 10 with comments {11}; deleting 11 empties the set and erases key 10, so
        // hasDiscussion(10) turns false.
        const auto entry = m_discussionIdToTextMessageIds.find(textMessage.parentTextMessageId());
        if (entry != m_discussionIdToTextMessageIds.end()) {
            entry->remove(textMessage.textMessageId());
            if (entry->isEmpty())
                m_discussionIdToTextMessageIds.erase(entry);
        }
    }
    m_textMessageIdToCreatedUtcMillis.remove(textMessage.textMessageId());
}

DiscussionChart DiscussionChart::fromByteArray(const QByteArray& bytes)
{
    return DiscussionChartSerializer::fromByteArray(bytes);
}

QByteArray DiscussionChart::toByteArray() const
{
    return DiscussionChartSerializer::toByteArray(*this);
}

QString DiscussionChart::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName("DiscussionChart::toString"));
    builder.add("m_isNull", m_isNull);
    builder.add("m_roomId", QString::number(m_roomId));
    builder.add("m_mainThreadTextMessageIds.size()", QString::number(m_mainThreadTextMessageIds.size()));
    builder.add(
        "m_discussionIdToTextMessageIds.size()", QString::number(m_discussionIdToTextMessageIds.size()));
    builder.add("m_textMessageIdToCreatedUtcMillis.size()",
        QString::number(m_textMessageIdToCreatedUtcMillis.size()));
    return builder.toString();
}
