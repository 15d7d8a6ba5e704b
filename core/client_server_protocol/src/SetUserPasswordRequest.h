#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"

#include <QString>

namespace client_server_protocol {

// Changes a user's password; answered by SetUserPasswordResponse. Carries
// both passwords in clear text: they never reach a log line.
class SetUserPasswordRequest : public Request
{
public:
    // The null request: user 0, empty passwords.
    SetUserPasswordRequest();
    SetUserPasswordRequest(
        qint32 requestId, qint64 userId, const QString& currentPassword, const QString& newPassword);

    qint64 userId() const { return m_userId; }
    const QString& currentPassword() const { return m_currentPassword; }
    const QString& newPassword() const { return m_newPassword; }

    // [Int32 request id, Int64 user id, String current password, String new
    // password]; later items are ignored. The null object after a "Wrong
    // args:" line, with its texts masked, when one is missing or of another
    // type.
    static SetUserPasswordRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The passwords' lengths only.
    QString toString() const override;

private:
    qint64 m_userId;
    QString m_currentPassword;
    QString m_newPassword;
};

HALVET_NETWORK_MESSAGE_CLASS(SetUserPasswordRequest)

} // namespace client_server_protocol
