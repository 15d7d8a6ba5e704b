/*
 * Moves a batch of users to import to and from the argument-list wire form. After the request id,
 * the whole list travels as one byte array, which UserToImportSerializer writes in toArgs and
 * reads back in fromArgs. Because the records hold clear-text passwords, the failure log masks
 * both strings and byte arrays.
 */
#include "ImportUsersRequest.h"

#include "impl/ArgListLogText.h"
#include "impl/UserToImportSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::UserToImportSerializer;

namespace client_server_protocol {

ImportUsersRequest::ImportUsersRequest()
    : Request(NetworkMessageType::ImportUsersRequest)
{
}

ImportUsersRequest::ImportUsersRequest(qint32 requestId, const QList<UserToImport>& usersToImport)
    : Request(NetworkMessageType::ImportUsersRequest, requestId)
    , m_usersToImport(usersToImport)
{
}

ImportUsersRequest ImportUsersRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const QByteArray userBytes = reader.readByteArray();
    QList<UserToImport> usersToImport;
    // The serializer runs only when both items have been read. It fills usersToImport through the
    // pointer, and a false result fails the whole request, so a partly decoded list is never kept.
    if (reader.hasError() || !UserToImportSerializer::fromByteArray(userBytes, &usersToImport)) {
        // The user list holds passwords in clear text.
        qCritical() << "Wrong args:"
                    << ArgListLogText::of(
                           args, ArgListLogText::SecretStrings | ArgListLogText::SecretByteArrays);
        return ImportUsersRequest();
    }
    return ImportUsersRequest(requestId, usersToImport);
}

ArgList ImportUsersRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    // An empty list still yields a byte-array item, so the body always has two items.
    args.append(UserToImportSerializer::toByteArray(m_usersToImport));
    return args;
}

QString ImportUsersRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::ImportUsersRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_usersToImport.size()"), m_usersToImport.size());
    return builder.toString();
}

} // namespace client_server_protocol
