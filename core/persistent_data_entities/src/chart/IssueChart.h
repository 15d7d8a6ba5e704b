#pragma once

#include "enums/IssueStatus.h"
#include "sets/FlatSet.h"

#include <QHash>
#include <QList>
#include <QString>

// The issue messages an IssueChartFilter selects, grouped by issue status,
// with the rooms, authors and assignees they involve. Each list is ascending
// and holds every id once. The default is the empty chart a new index entry
// starts from.
class IssueChart
{
public:
    using TextMessageIdsByIssueStatus = QHash<IssueStatus, FlatSet<qint64>>;

    IssueChart() = default;
    IssueChart(const TextMessageIdsByIssueStatus& textMessageIdsByIssueStatus, const QList<qint64>& roomIds,
        const QList<qint64>& userIds, const QList<qint64>& assigneeIds)
        : m_textMessageIdsByIssueStatus(textMessageIdsByIssueStatus)
        , m_roomIds(roomIds)
        , m_userIds(userIds)
        , m_assigneeIds(assigneeIds)
    {
    }

    const TextMessageIdsByIssueStatus& textMessageIdsByIssueStatus() const
    {
        return m_textMessageIdsByIssueStatus;
    }
    const QList<qint64>& roomIds() const { return m_roomIds; }
    const QList<qint64>& userIds() const { return m_userIds; }
    const QList<qint64>& assigneeIds() const { return m_assigneeIds; }

    // Per status its message count; the three id lists in full.
    QString toString() const;

    friend bool operator==(const IssueChart&, const IssueChart&) = default;

private:
    TextMessageIdsByIssueStatus m_textMessageIdsByIssueStatus;
    QList<qint64> m_roomIds;
    QList<qint64> m_userIds;
    QList<qint64> m_assigneeIds;
};
