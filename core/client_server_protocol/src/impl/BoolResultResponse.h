#pragma once

#include "NetworkMessageType.h"
#include "Response.h"
#include "impl/ArgListLogText.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol_impl {

using client_server_protocol::NetworkMessageType;
using client_server_protocol::ResponseError;

// The answers of the registration steps that report one yes or no:
// [Int32 request id, Bool result]. Their bodies have no error item, so an
// error they hold never reaches the client. `Derived` names its result for
// the text form in kResultLabel and reads it through its own accessor.
template <typename Derived, NetworkMessageType::Value Type>
class BoolResultResponse : public client_server_protocol::Response
{
public:
    // The null response: false.
    BoolResultResponse()
        : Response(Type)
    {
    }
    // NoError.
    BoolResultResponse(qint32 requestId, bool result)
        : Response(Type, requestId, ResponseError())
        , m_result(result)
    {
    }

    // Later items are ignored. The null object after a "Wrong args:" line
    // when either item is missing or of another type.
    static Derived fromArgs(const ArgList& args)
    {
        qint32 requestId = 0;
        bool result = false;
        if (!args.get(0, &requestId) || !args.get(1, &result)) {
            qCritical() << "Wrong args:" << ArgListLogText::of(args);
            return Derived();
        }
        return Derived(requestId, result);
    }

    // Exactly the two items.
    ArgList toArgs() const override
    {
        ArgList args = requestIdArgs();
        args.append(m_result);
        return args;
    }

    QString toString() const override
    {
        ToStringBuilder builder(NetworkMessageType { Type }.name(), Response::toString());
        builder.add(QString::fromLatin1(Derived::kResultLabel), m_result);
        return builder.toString();
    }

protected:
    bool result() const { return m_result; }

private:
    bool m_result = false;
};

} // namespace client_server_protocol_impl
