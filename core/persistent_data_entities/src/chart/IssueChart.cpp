/*
 * Renders the chart as text: each status with the size of its message-id set, then the three id
 * lists in full.
 */
#include "chart/IssueChart.h"

#include "prime/ToStringBuilder.h"

#include <QStringList>

#include <algorithm>

QString IssueChart::toString() const
{
    // The hash has no order: print the statuses ascending so equal charts
    // print alike.
    QList<IssueStatus> statuses = m_textMessageIdsByIssueStatus.keys();
    std::sort(statuses.begin(), statuses.end());
    QStringList counts;
    counts.reserve(statuses.size());
    for (const IssueStatus& status : statuses) {
        // Only the count is printed. A status holding ids 4, 9 and 12 prints as its name followed
        // by ":3", and the ids themselves are not shown.
        counts.append(status.name() + QLatin1Char(':')
            + QString::number(m_textMessageIdsByIssueStatus.value(status).size()));
    }
    ToStringBuilder b(QStringLiteral("IssueChart"));
    b.add(QStringLiteral("m_textMessageIdsByIssueStatus"),
        QLatin1Char('{') + counts.join(QLatin1Char(',')) + QLatin1Char('}'));
    b.add(QStringLiteral("m_roomIds"), m_roomIds);
    b.add(QStringLiteral("m_userIds"), m_userIds);
    b.add(QStringLiteral("m_assigneeIds"), m_assigneeIds);
    return b.toString();
}
