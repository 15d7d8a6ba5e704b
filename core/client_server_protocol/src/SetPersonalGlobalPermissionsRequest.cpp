/*
 * Builds, parses and prints the request that replaces one user's global permission set. The set is
 * sent as the byte array from GlobalPermissions::toByteArray. It is read back through
 * GlobalPermissions::fromByteArray, which fills an out value and reports success. toString prints
 * the null flag, the user id and the set, but not the request id.
 */
#include "SetPersonalGlobalPermissionsRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetPersonalGlobalPermissionsRequest::SetPersonalGlobalPermissionsRequest()
    : Request(NetworkMessageType::SetPersonalGlobalPermissionsRequest)
    , m_userId(0)
{
}

SetPersonalGlobalPermissionsRequest::SetPersonalGlobalPermissionsRequest(
    qint32 requestId, qint64 userId, const GlobalPermissions& personalGlobalPermissions)
    : Request(NetworkMessageType::SetPersonalGlobalPermissionsRequest, requestId)
    , m_userId(userId)
    , m_personalGlobalPermissions(personalGlobalPermissions)
{
}

SetPersonalGlobalPermissionsRequest SetPersonalGlobalPermissionsRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint64 userId = reader.readInt64();
    const QByteArray bytes = reader.readByteArray();
    GlobalPermissions personalGlobalPermissions;
    // The order of the two tests matters. When any item failed to read, fromByteArray is never
    // called, so only the "Wrong args:" line is logged. When the items are fine but the bytes are
    // rejected, the set's own line comes first.
    if (reader.hasError() || !GlobalPermissions::fromByteArray(bytes, &personalGlobalPermissions)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetPersonalGlobalPermissionsRequest();
    }
    return SetPersonalGlobalPermissionsRequest(requestId, userId, personalGlobalPermissions);
}

ArgList SetPersonalGlobalPermissionsRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_userId);
    args.append(m_personalGlobalPermissions.toByteArray());
    return args;
}

QString SetPersonalGlobalPermissionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetPersonalGlobalPermissionsRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(
        QStringLiteral("m_personalGlobalPermissions.toString()"), m_personalGlobalPermissions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
