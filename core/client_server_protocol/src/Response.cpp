/*
 * Implements the shared base of responses: the null form, the two list prefixes a response can
 * start with, reading those prefixes back, and the start of every response's log text. Subclasses
 * pick either the id-only prefix or the id-plus-error prefix, and their fromArgs must read the
 * matching one. For example, a response built from requestIdAndErrorArgs is read with
 * readRequestIdAndError.
 */
#include "Response.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

namespace client_server_protocol {

Response::Response(NetworkMessageType type)
    : NetworkMessage(type, true)
    , m_requestId(0)
{
}

// A response built with real values is never null, even when its id is 0.
Response::Response(NetworkMessageType type, qint32 requestId, const ResponseError& error)
    : NetworkMessage(type, false)
    , m_requestId(requestId)
    , m_error(error)
{
}

bool Response::isResponse() const
{
    return true;
}

ArgList Response::requestIdArgs() const
{
    ArgList args;
    args.append(m_requestId);
    return args;
}

ArgList Response::requestIdAndErrorArgs() const
{
    ArgList args = requestIdArgs();
    // NoError becomes empty bytes, so a successful response still has both items and keeps the
    // same shape.
    args.append(m_error.toByteArray());
    return args;
}

bool Response::readRequestIdAndError(const ArgList& args, qint32* requestId, ResponseError* error)
{
    ArgReader reader(&args);
    // Nothing is written to the outputs until both reads have succeeded. If reading fails, the
    // caller's values stay as they were.
    const qint32 id = reader.readInt32();
    // Read before the error test: bad error bytes log their own line and
    // leave NoError.
    const ResponseError readError = ResponseError::fromByteArray(reader.readByteArray());
    if (reader.hasError()) {
        return false;
    }
    *requestId = id;
    *error = readError;
    return true;
}

// Subclasses pass this text into their own builder, so the id and the error text lead every
// response's log line.
QString Response::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::Response::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_requestId"), m_requestId);
    builder.add(QStringLiteral("m_error.toString()"), m_error.toString());
    return builder.toString();
}

} // namespace client_server_protocol
