/*
 * Declares the issue kinds as an enum-like qint8 numbered 1 to 7, with the full table exposed
 * through allValues.
 */
#pragma once

#include "enums/EnumLike.h"

// The kind of an issue message; 0 is no value.
class IssueType : public EnumLike<IssueType, qint8>
{
public:
    enum Value : qint8
    {
        Task = 1,
        Subtask = 2,
        Bug = 3,
        Epic = 4,
        Story = 5,
        FeatureRequest = 6,
        MergeRequest = 7
    };

    constexpr IssueType(Value value)
        : EnumLike(value)
    {
    }

    // Every value once, ascending by number.
    static const QList<IssueType>& allValues() { return allValuesOfTable(); }

    // fromInt of a number outside 1 to 7, such as 0, logs a critical line and gives Task.
    HALVET_ENUM_LIKE_TRAITS(IssueType, qint8, Task, "Unexpected value:", false)
    static constexpr EnumLikeEntry kEntries[]
        = { { Task, "Task" }, { Subtask, "Subtask" }, { Bug, "Bug" }, { Epic, "Epic" }, { Story, "Story" },
              { FeatureRequest, "FeatureRequest" }, { MergeRequest, "MergeRequest" } };
};
