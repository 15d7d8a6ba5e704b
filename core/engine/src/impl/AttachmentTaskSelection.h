#pragma once

#include <QList>

#include <algorithm>

namespace engine_impl {

// The attachment ids of those tasks whose attachment is among the given ids,
// in task order. The ids are searched by bisection; callers hand them in
// ascending, and any other order is sorted first rather than missing tasks.
template <typename Task>
QList<qint64> attachmentIdsOfTasksOfAttachments(const QList<Task>& tasks, QList<qint64> attachmentIds)
{
    if (!std::is_sorted(attachmentIds.cbegin(), attachmentIds.cend())) {
        std::sort(attachmentIds.begin(), attachmentIds.end());
    }
    QList<qint64> selected;
    for (const Task& task : tasks) {
        if (std::binary_search(attachmentIds.cbegin(), attachmentIds.cend(), task.attachmentId())) {
            selected.append(task.attachmentId());
        }
    }
    return selected;
}

} // namespace engine_impl
