/*
 * Carries a test request asking the server to simulate a crash, with a small integer choosing the
 * thread. fromArgs has no failure path, unlike the other requests: it always builds a normal
 * request from whatever the reader yields, so bad input is never marked null. toArgs always emits
 * the thread type, so a round trip keeps it. toString prints the null flag, the request id and the
 * thread type.
 */
#include "SimulateServerCrashRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

namespace client_server_protocol {

SimulateServerCrashRequest::SimulateServerCrashRequest()
    : Request(NetworkMessageType::SimulateServerCrashRequest)
    , m_crashThreadType(0)
{
}

SimulateServerCrashRequest::SimulateServerCrashRequest(qint32 requestId, qint8 crashThreadType)
    : Request(NetworkMessageType::SimulateServerCrashRequest, requestId)
    , m_crashThreadType(crashThreadType)
{
}

SimulateServerCrashRequest SimulateServerCrashRequest::fromArgs(const ArgList& args)
{
    // The reader's error is deliberately not consulted: failed reads give 0.
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    // With only the request id present, for example [7], the hasNext check yields request 7 with
    // thread type 0.
    const qint8 crashThreadType = reader.hasNext() ? reader.readInt8() : qint8(0);
    return SimulateServerCrashRequest(requestId, crashThreadType);
}

ArgList SimulateServerCrashRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_crashThreadType);
    return args;
}

QString SimulateServerCrashRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SimulateServerCrashRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_crashThreadType"), m_crashThreadType);
    return builder.toString();
}

} // namespace client_server_protocol
