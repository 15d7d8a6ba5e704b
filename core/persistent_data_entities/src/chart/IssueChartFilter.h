#pragma once

#include "enums/IssueStatus.h"
#include "enums/IssueType.h"
#include "enums/TextMessagePriority.h"
#include "sets/FlatSet.h"
#include "text_message/TextMessageProperties.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

// The criteria of an issue chart: which authors, rooms, assignees, issue
// types, statuses and priorities count. Empty criteria admit anything. Also
// the key of the issue-chart index, hence equality and a hash.
class IssueChartFilter
{
public:
    // Admits every message.
    IssueChartFilter() = default;
    IssueChartFilter(const FlatSet<qint64>& userIds, const FlatSet<qint64>& roomIds,
        const QList<qint64>& assigneeIds, const FlatSet<IssueType>& issueTypes,
        const FlatSet<IssueStatus>& issueStatuses, const FlatSet<TextMessagePriority>& priorities,
        bool includeUnassigned);

    const FlatSet<qint64>& userIds() const { return m_userIds; }
    const FlatSet<qint64>& roomIds() const { return m_roomIds; }
    const QList<qint64>& assigneeIds() const { return m_assigneeIds; }
    const FlatSet<IssueType>& issueTypes() const { return m_issueTypes; }
    const FlatSet<IssueStatus>& issueStatuses() const { return m_issueStatuses; }
    const FlatSet<TextMessagePriority>& priorities() const { return m_priorities; }
    bool includeUnassigned() const { return m_includeUnassigned; }

    // Whether a message of this author in this room with these properties
    // counts. The assignee test applies only when includeUnassigned is set or
    // assignee ids are given: an unassigned message then passes only with
    // includeUnassigned, an assigned one only when one of its assignees is
    // asked for. So includeUnassigned alone keeps just the unassigned.
    bool matches(qint64 userId, qint64 roomId, const TextMessageProperties& properties) const;

    QString toString() const;

    // All seven members equal, lists element by element in order.
    friend bool operator==(const IssueChartFilter&, const IssueChartFilter&) = default;
    // Combines the hashes of all seven members with the seed; equal filters
    // hash equally.
    size_t hash(size_t seed) const;
    friend size_t qHash(const IssueChartFilter& filter, size_t seed = 0) { return filter.hash(seed); }

private:
    FlatSet<qint64> m_userIds;
    FlatSet<qint64> m_roomIds;
    QList<qint64> m_assigneeIds;
    FlatSet<IssueType> m_issueTypes;
    FlatSet<IssueStatus> m_issueStatuses;
    FlatSet<TextMessagePriority> m_priorities;
    bool m_includeUnassigned = false;
};
