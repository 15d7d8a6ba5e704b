/*
 * Parses and writes the login request, whose body can be shorter when it comes from an older
 * client. fromArgs always needs the request id, user name and password. It reads the client type
 * and device token only when at least five items came, and the signed flag only when at least six
 * came. toArgs always writes all six. Every parse failure goes through wrongArgs, which logs the
 * list with its strings masked, and toString leaves the password out.
 */
#include "LoginRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

namespace {

// Item counts from which the optional items are present.
constexpr qsizetype kItemsWithClientType = 5;
// These are item counts, not indices: five items means indices 3 and 4 exist.
constexpr qsizetype kItemsWithSignedFlag = 6;

// SecretStrings keeps the password, a string item, out of the "Wrong args:" line. The caller gets
// the null request.
LoginRequest wrongArgs(const ArgList& args)
{
    qCritical() << "Wrong args:" << ArgListLogText::of(args, ArgListLogText::SecretStrings);
    return LoginRequest();
}

} // namespace

LoginRequest::LoginRequest()
    : Request(NetworkMessageType::LoginRequest)
    , m_clientType(ClientType::Unknown)
    , m_isClientSignedByProductionCertificate(false)
{
}

LoginRequest::LoginRequest(qint32 requestId, const QString& userName, const QString& password,
    ClientType clientType, const QString& clientDeviceToken, bool isClientSignedByProductionCertificate)
    : Request(NetworkMessageType::LoginRequest, requestId)
    , m_userName(userName)
    , m_password(password)
    , m_clientType(clientType)
    , m_clientDeviceToken(clientDeviceToken)
    , m_isClientSignedByProductionCertificate(isClientSignedByProductionCertificate)
{
}

LoginRequest LoginRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    QString userName;
    QString password;
    if (!args.get(0, &requestId) || !args.get(1, &userName) || !args.get(2, &password)) {
        return wrongArgs(args);
    }
    // A list of exactly four items skips the optional block, so its stray fourth item is ignored
    // and the type stays Unknown.
    qint8 clientType = ClientType::Unknown;
    QString clientDeviceToken;
    // The type and token are read together. A five-item list with a bad token fails the whole
    // request.
    if (args.size() >= kItemsWithClientType
        && (!args.get(3, &clientType) || !args.get(4, &clientDeviceToken))) {
        return wrongArgs(args);
    }
    // Five-item lists such as [id, name, password, type, token] come out flagged as signed, while
    // the null request holds false.
    bool isClientSignedByProductionCertificate = true;
    if (args.size() >= kItemsWithSignedFlag && !args.get(5, &isClientSignedByProductionCertificate)) {
        return wrongArgs(args);
    }
    // The raw Int8 is turned into a ClientType only here, after every read has succeeded.
    return LoginRequest(requestId, userName, password, ClientType::fromInt(clientType), clientDeviceToken,
        isClientSignedByProductionCertificate);
}

ArgList LoginRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_userName);
    args.append(m_password);
    // Written as an Int8 because fromArgs reads index 3 into a qint8.
    args.append(qint8(m_clientType.toInt()));
    args.append(m_clientDeviceToken);
    args.append(m_isClientSignedByProductionCertificate);
    return args;
}

QString LoginRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::LoginRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    // The password is skipped between the name and the client type.
    builder.add(QStringLiteral("m_userName"), m_userName);
    builder.add(QStringLiteral("m_clientType.name()"), m_clientType.name());
    builder.add(QStringLiteral("m_clientDeviceToken"), m_clientDeviceToken);
    builder.add(
        QStringLiteral("m_isClientSignedByProductionCertificate"), m_isClientSignedByProductionCertificate);
    return builder.toString();
}

} // namespace client_server_protocol
