#pragma once

#include "enums/EnumLike.h"

// The workflow status of an issue message; 0 and 6 are no values.
class IssueStatus : public EnumLike<IssueStatus, qint8>
{
public:
    enum Value : qint8
    {
        Backlog = 1,
        ToDo = 2,
        InProgress = 3,
        ToVerify = 4,
        Done = 5,
        Declined = 7
    };

    constexpr IssueStatus(Value value)
        : EnumLike(value)
    {
    }

    // Every value once, ascending by number.
    static const QList<IssueStatus>& allValues() { return allValuesOfTable(); }

    HALVET_ENUM_LIKE_TRAITS(IssueStatus, qint8, Backlog, "Unexpected value:", false)
    static constexpr EnumLikeEntry kEntries[] = { { Backlog, "Backlog" }, { ToDo, "ToDo" },
        { InProgress, "InProgress" }, { ToVerify, "ToVerify" }, { Done, "Done" }, { Declined, "Declined" } };
};
