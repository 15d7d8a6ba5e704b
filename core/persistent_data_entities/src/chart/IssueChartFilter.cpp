/*
 * Implements the issue-chart filter. matches tests a message against each criterion in turn and
 * rejects it at the first one that fails. toString prints every criterion, turning the enum sets
 * into their stored numbers. hash feeds all seven members to qHashMulti, which lets the filter key
 * a QHash together with its defaulted equality.
 */
#include "chart/IssueChartFilter.h"

#include "prime/ToStringBuilder.h"

#include <algorithm>

namespace {

// The stored numbers, which the text form prints like any id list.
template <typename T> QList<qint64> numbersOf(const FlatSet<T>& set)
{
    QList<qint64> numbers;
    numbers.reserve(set.size());
    for (const T& value : set) {
        // Each value becomes its toInt number, widened to qint64, so ToStringBuilder prints it
        // like any id list.
        numbers.append(value.toInt());
    }
    return numbers;
}

} // namespace

IssueChartFilter::IssueChartFilter(const FlatSet<qint64>& userIds, const FlatSet<qint64>& roomIds,
    const QList<qint64>& assigneeIds, const FlatSet<IssueType>& issueTypes,
    const FlatSet<IssueStatus>& issueStatuses, const FlatSet<TextMessagePriority>& priorities,
    bool includeUnassigned)
    : m_userIds(userIds)
    , m_roomIds(roomIds)
    , m_assigneeIds(assigneeIds)
    , m_issueTypes(issueTypes)
    , m_issueStatuses(issueStatuses)
    , m_priorities(priorities)
    , m_includeUnassigned(includeUnassigned)
{
}

bool IssueChartFilter::matches(qint64 userId, qint64 roomId, const TextMessageProperties& properties) const
{
    // An empty set sets no constraint. A non-empty one must contain the value. The type, status
    // and priority tests below follow the same rule.
    if (!m_userIds.isEmpty() && !m_userIds.contains(userId)) {
        return false;
    }
    if (!m_roomIds.isEmpty() && !m_roomIds.contains(roomId)) {
        return false;
    }
    // Example with includeUnassigned false and assignee ids {7}: a message assigned to 3 and 7
    // passes, one assigned to 3 fails, and an unassigned one fails. With both empty, the whole
    // block is skipped.
    if (m_includeUnassigned || !m_assigneeIds.isEmpty()) {
        const QList<qint64>& assignees = properties.issueAssignees();
        if (assignees.isEmpty()) {
            if (!m_includeUnassigned) {
                return false;
            }
        } else {
            // m_assigneeIds is a plain list, so each contains call scans it linearly.
            const bool anyAskedFor = std::any_of(assignees.cbegin(), assignees.cend(),
                [this](qint64 id) { return m_assigneeIds.contains(id); });
            if (!anyAskedFor) {
                return false;
            }
        }
    }
    if (!m_issueTypes.isEmpty() && !m_issueTypes.contains(properties.issueType())) {
        return false;
    }
    if (!m_issueStatuses.isEmpty() && !m_issueStatuses.contains(properties.issueStatus())) {
        return false;
    }
    if (!m_priorities.isEmpty() && !m_priorities.contains(properties.priority())) {
        return false;
    }
    return true;
}

QString IssueChartFilter::toString() const
{
    ToStringBuilder b(QStringLiteral("IssueChartFilter"));
    b.add(QStringLiteral("m_userIds"), m_userIds.toList());
    b.add(QStringLiteral("m_roomIds"), m_roomIds.toList());
    b.add(QStringLiteral("m_assigneeIds"), m_assigneeIds);
    b.add(QStringLiteral("m_issueTypes"), numbersOf(m_issueTypes));
    b.add(QStringLiteral("m_issueStatuses"), numbersOf(m_issueStatuses));
    b.add(QStringLiteral("m_priorities"), numbersOf(m_priorities));
    b.add(QStringLiteral("m_includeUnassigned"), m_includeUnassigned);
    return b.toString();
}

size_t IssueChartFilter::hash(size_t seed) const
{
    // The members hashed here must stay the ones operator== compares, or equal filters could land
    // in different buckets.
    return qHashMulti(seed, m_userIds.toList(), m_roomIds.toList(), m_assigneeIds, m_issueTypes.toList(),
        m_issueStatuses.toList(), m_priorities.toList(), m_includeUnassigned);
}
