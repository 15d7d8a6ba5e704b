/*
 * Opens an LDAP client to the host, port and SSL setting of the current directory options and
 * binds with the given DN and password as soon as the client reports Connected. Each later state
 * of the client reaches onClientStateChanged, which only logs, except for the bind on Connected.
 */
#include "DirectoryServerSession.h"

#include "Engine.h"
#include "LdapClient.h"
#include "ServerPropertyEngine.h"
#include "server_options/DirectoryServerOptions.h"

#include <QDebug>

DirectoryServerSession::DirectoryServerSession(
    Engine* engine, const QString& dn, const QString& password, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_dn(dn)
    , m_password(password)
    , m_client(LdapClient::create(this))
{
    QObject::connect(
        m_client, &LdapClient::stateChanged, this, &DirectoryServerSession::onClientStateChanged);
    // The options are read once here: a later change of the directory options does not move an
    // existing session to another server.
    const DirectoryServerOptions options = m_engine->serverPropertyEngine()->directoryServerOptions();
    m_client->connect(options.hostPort().host(), options.hostPort().port(), options.isSslEnabled());
}

DirectoryServerSession::~DirectoryServerSession()
{
    // The password leaves memory with the session.
    m_password.fill(QChar(0));
}

void DirectoryServerSession::onClientStateChanged()
{
    // Failures are only logged; the owner, watching the same stateChanged signal, decides whether
    // to delete the session.
    switch (m_client->state()) {
    case LdapClient::Disconnected:
    case LdapClient::SocketError:
        qDebug() << "Directory Server communication failure, DN: " << m_dn;
        break;
    case LdapClient::Connected:
        qDebug() << "Directory Server binding, DN: " << m_dn;
        // The bind's outcome comes back through this same slot as Bound or BindError.
        m_client->bind(m_dn, m_password);
        break;
    case LdapClient::Bound:
        qDebug() << "Directory Server binding success, DN: " << m_dn;
        break;
    case LdapClient::BindError:
        qWarning() << "Directory Server binding failure, DN: " << m_dn;
        break;
    }
}
