#pragma once

#include "control_protocol/NetworkMessage.h"

#include <QString>

namespace halvet_server_control_protocol {

// The control server's command to create an administrator account of the
// name, or to set the password hash of the existing account of that name
// when the command is newer than the account. Body: [String user name,
// String password hash in the stored hash form, Int64 last-modified time in
// UTC milliseconds]. The hash is a credential: no text of this class shows
// it.
class CreateOrUpdateAdminAccountCommand : public NetworkMessage
{
public:
    // The null command.
    CreateOrUpdateAdminAccountCommand();

    // The command of the body's items; the null command, after a "Wrong
    // args:" line with the text items masked, when an item is missing or of
    // another type.
    static CreateOrUpdateAdminAccountCommand fromArgs(const ArgList& args);

    ArgList toArgs() const override;
    // "CreateOrUpdateAdminAccountCommand[isNull()=false, m_userName=admin,
    // m_passwordHash.length()=40, m_lastModifiedUtcMillis=5]": the hash by its
    // length only; a null command prints all its pairs too.
    QString toString() const override;

    const QString& userName() const { return m_userName; }
    const QString& passwordHash() const { return m_passwordHash; }
    qint64 lastModifiedUtcMillis() const { return m_lastModifiedUtcMillis; }

    bool operator==(const CreateOrUpdateAdminAccountCommand& other) const = default;

private:
    CreateOrUpdateAdminAccountCommand(
        const QString& userName, const QString& passwordHash, qint64 lastModifiedUtcMillis);

    QString m_userName;
    QString m_passwordHash;
    qint64 m_lastModifiedUtcMillis = 0;
};

} // namespace halvet_server_control_protocol
