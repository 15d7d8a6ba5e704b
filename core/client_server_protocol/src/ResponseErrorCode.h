#pragma once

#include "enums/EnumLike.h"

namespace client_server_protocol {

// The kind of error a response carries. The two ResponseError constructors
// give NoError and CommonError; the other codes arrive only from bytes.
class ResponseErrorCode : public EnumLike<ResponseErrorCode, qint8>
{
public:
    enum Value : qint8
    {
        NoError = 0,
        CommonError = 1,
        ClientError = 2,
        ServerError = 3
    };

    constexpr ResponseErrorCode(Value value)
        : EnumLike(value)
    {
    }

    HALVET_ENUM_LIKE_TRAITS(ResponseErrorCode, qint8, CommonError, "Unexpected value:", false)
    static constexpr EnumLikeEntry kEntries[] = { { NoError, "NoError" }, { CommonError, "CommonError" },
        { ClientError, "ClientError" }, { ServerError, "ServerError" } };
};

} // namespace client_server_protocol
