/*
 * Thin helpers for the client tests. Waits go to the shared event-loop wait, and clients come from
 * the public factory cast to their implementation. ScriptServer runs the Python peer with one
 * scenario and reads its port from the first line the script prints.
 */
#include "LdapTestSupport.h"

#include "EventLoopWait.h"

bool waitUntil(const std::function<bool()>& condition, int capMs)
{
    return halvet_test::waitUntil(condition, capMs);
}

std::unique_ptr<ldap_impl::LDAPClientImpl> newClient()
{
    // The cast relies on create() returning an LDAPClientImpl.
    return std::unique_ptr<ldap_impl::LDAPClientImpl>(
        static_cast<ldap_impl::LDAPClientImpl*>(LdapClient::create(nullptr)));
}

bool connectClient(LdapClient& client, quint16 port, bool ssl)
{
    client.connect(QStringLiteral("127.0.0.1"), port, ssl);
    // Waits only until the state leaves Disconnected, then requires exactly Connected, so any
    // other state reached returns false.
    return waitUntil([&] { return client.state() != LdapClient::Disconnected; })
        && client.state() == LdapClient::Connected;
}

LdapClient::State bindClient(LdapClient& client, const QString& dn, const QString& password)
{
    client.bind(dn, password);
    waitUntil([&] { return client.state() != LdapClient::Connected; });
    return client.state();
}

ScriptServer::ScriptServer(const QString& scenario)
{
    m_process.start(QStringLiteral("python3"), { QStringLiteral(HALVET_LDAP_SCRIPT_SERVER), scenario });
    if (!m_process.waitForStarted(30000)) {
        return;
    }
    // Reads until one whole line is there; if no line comes, toUInt of the empty text makes the
    // port 0.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(30000)) { }
    m_port = quint16(m_process.readLine().trimmed().toUInt());
}

ScriptServer::~ScriptServer()
{
    // Closing stdin comes first; a script still running after 10 s is killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}
