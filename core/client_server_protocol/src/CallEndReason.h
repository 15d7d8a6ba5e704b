#pragma once

#include "enums/EnumLike.h"

// Why a call ended, as CallEndedEvent tells the sessions concerned. Held as a
// full int; the wire carries it as one signed byte (cut on writing,
// sign-extended on reading).
class CallEndReason : public EnumLike<CallEndReason, qint32>
{
public:
    enum Value : qint32
    {
        Failed = 0, // never sent; the fallback for unknown numbers
        RemoteEnded = 1, // an accepted call ended by the other party
        Canceled = 2, // the caller hung up while it rang
        Declined = 3, // a session of the callee refused it
        AnsweredElsewhere = 4, // another session of the callee accepted it
        DeclinedElsewhere = 5, // another session of the callee refused it
        Unanswered = 6 // it rang past the limit
    };

    constexpr CallEndReason(Value value)
        : EnumLike(value)
    {
    }

    HALVET_ENUM_LIKE_TRAITS(CallEndReason, qint32, Failed, "Unexpected CallEndReason value: ", true)
    static constexpr const char* kNameLogText = "Unhandled m_value: ";
    static constexpr EnumLikeEntry kEntries[] = { { Failed, "Failed" }, { RemoteEnded, "RemoteEnded" },
        { Canceled, "Canceled" }, { Declined, "Declined" }, { AnsweredElsewhere, "AnsweredElsewhere" },
        { DeclinedElsewhere, "DeclinedElsewhere" }, { Unanswered, "Unanswered" } };
};
