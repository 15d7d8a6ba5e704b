#pragma once

// Shared helpers of the client tests: waiting on the event loop, and the
// scripted Python peer.
#include "LdapClient.h"
#include "impl/LDAPClientImpl.h"

#include <QProcess>
#include <QString>

#include <functional>
#include <memory>

// Runs the event loop until `condition` holds; false when it still does not
// after `capMs` (a cap against hanging, not a measured time).
bool waitUntil(const std::function<bool()>& condition, int capMs = 60000);

// A new client, as its implementation (for the test hooks).
std::unique_ptr<ldap_impl::LDAPClientImpl> newClient();

// Connects and waits for Connected; false otherwise.
bool connectClient(LdapClient& client, quint16 port, bool ssl = false);
// Binds and waits until the state leaves Connected; the state reached.
LdapClient::State bindClient(LdapClient& client, const QString& dn, const QString& password);

// tests/ldap_script_server.py with one scenario, on a free port.
class ScriptServer
{
public:
    explicit ScriptServer(const QString& scenario);
    ~ScriptServer();
    // 0 when the script did not start.
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};
