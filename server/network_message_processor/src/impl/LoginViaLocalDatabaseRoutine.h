#pragma once

#include "LoginRequest.h"
#include "LoginResponse.h"

#include <QObject>

class HalvetServer;
class UserSession;

namespace network_message_processor_impl {

// Checks a login against the stored users and, on success, finds the
// mobile device's session or creates a new one. Answers once through done;
// the directory sign-in ends here too, once it has brought the local user up
// to date.
class LoginViaLocalDatabaseRoutine : public QObject
{
    Q_OBJECT

public:
    // Keeps a copy of the request; the server is not owned.
    LoginViaLocalDatabaseRoutine(const client_server_protocol::LoginRequest& request, HalvetServer* server);

    // Schedules the routine's own deletion, then decides synchronously and
    // emits done.
    void startAndDeleteLater();

    // Whether the password given at login proves the stored hash: the
    // password itself or (kept for clients that remember it) the stored hash
    // form. An empty stored hash is proved by nothing.
    static bool isPasswordAccepted(const QString& givenPassword, const QString& storedPasswordHash);

signals:
    // The response and, for Success only, the session.
    void done(const client_server_protocol::LoginResponse& loginResponse, UserSession* userSessionOrNullptr);

private:
    void finishWithError(LoginResponseStatus status);

    const client_server_protocol::LoginRequest m_request;
    HalvetServer* m_server;
};

} // namespace network_message_processor_impl
