#pragma once

#include "enums/EnumLike.h"

// The kind of client application a session belongs to.
class ClientType : public EnumLike<ClientType, qint8>
{
public:
    enum Value : qint8
    {
        Unknown = 0,
        Windows = 1,
        MacOS = 2,
        LinuxDesktop = 3,
        Android = 4,
        iOS = 5,
        Web = 6
    };

    constexpr ClientType(Value value)
        : EnumLike(value)
    {
    }

    // Android and iOS: the clients reached by push notifications.
    bool isMobile() const { return m_value == Android || m_value == iOS; }

    HALVET_ENUM_LIKE_TRAITS(ClientType, qint8, Unknown, "Unexpected intValue:", false)
    static constexpr EnumLikeEntry kEntries[]
        = { { Unknown, "Unknown" }, { Windows, "Windows" }, { MacOS, "MacOS" },
              { LinuxDesktop, "LinuxDesktop" }, { Android, "Android" }, { iOS, "iOS" }, { Web, "Web" } };
};
