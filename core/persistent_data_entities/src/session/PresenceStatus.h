#pragma once

#include "enums/EnumLike.h"

// What a user shows the others about being reachable. The number 4 is no
// value: older clients used it and it must not come back as a status.
class PresenceStatus : public EnumLike<PresenceStatus, qint8>
{
public:
    enum Value : qint8
    {
        Undefined = 0,
        Offline = 1,
        Available = 2,
        Away = 3,
        BusyWorking = 5,
        Sleeping = 6,
        BusyMeeting = 7
    };

    constexpr PresenceStatus(Value value)
        : EnumLike(value)
    {
    }

    HALVET_ENUM_LIKE_TRAITS(PresenceStatus, qint8, Undefined, "Unexpected intValue:", true)
    static constexpr const char* kNameLogText = "Unhandled case:";
    static constexpr EnumLikeEntry kEntries[]
        = { { Undefined, "Undefined" }, { Offline, "Offline" }, { Available, "Available" }, { Away, "Away" },
              { BusyWorking, "BusyWorking" }, { Sleeping, "Sleeping" }, { BusyMeeting, "BusyMeeting" } };
};
