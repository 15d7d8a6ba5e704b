/*
 * Carries the admin-account command between its three-item body and a value. fromArgs reads the
 * items by index, and toArgs appends them in that same order, so a parsed command writes back the
 * same body. A body that does not fit yields the null command, which createFromByteArray discards.
 * The hash leaves as text only through toArgs and its getter; the log paths mask it or show only
 * its length.
 */
#include "control_protocol/CreateOrUpdateAdminAccountCommand.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

namespace halvet_server_control_protocol {

CreateOrUpdateAdminAccountCommand::CreateOrUpdateAdminAccountCommand()
    : NetworkMessage(NetworkMessageType::CreateOrUpdateAdminAccountCommand, true)
{
}

CreateOrUpdateAdminAccountCommand::CreateOrUpdateAdminAccountCommand(
    const QString& userName, const QString& passwordHash, qint64 lastModifiedUtcMillis)
    : NetworkMessage(NetworkMessageType::CreateOrUpdateAdminAccountCommand, false)
    , m_userName(userName)
    , m_passwordHash(passwordHash)
    , m_lastModifiedUtcMillis(lastModifiedUtcMillis)
{
}

CreateOrUpdateAdminAccountCommand CreateOrUpdateAdminAccountCommand::fromArgs(const ArgList& args)
{
    QString userName;
    QString passwordHash;
    qint64 lastModifiedUtcMillis = 0;
    // Stops at the first missing or mistyped item, so the locals of later items are never used.
    if (!args.get(0, &userName) || !args.get(1, &passwordHash) || !args.get(2, &lastModifiedUtcMillis)) {
        // A malformed command may still carry the hash.
        logWrongArgs(args, true);
        return CreateOrUpdateAdminAccountCommand();
    }
    return CreateOrUpdateAdminAccountCommand(userName, passwordHash, lastModifiedUtcMillis);
}

ArgList CreateOrUpdateAdminAccountCommand::toArgs() const
{
    ArgList args;
    args.append(m_userName);
    args.append(m_passwordHash);
    args.append(m_lastModifiedUtcMillis);
    return args;
}

QString CreateOrUpdateAdminAccountCommand::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("halvet_server_control_protocol::CreateOrUpdateAdminAccountCommand::toString")));
    builder.add(QStringLiteral("isNull()"), isNull());
    builder.add(QStringLiteral("m_userName"), m_userName);
    // Length only, e.g. 40 for a 40-character hash, so log lines never carry the credential.
    builder.add(QStringLiteral("m_passwordHash.length()"), m_passwordHash.length());
    builder.add(QStringLiteral("m_lastModifiedUtcMillis"), m_lastModifiedUtcMillis);
    return builder.toString();
}

} // namespace halvet_server_control_protocol
