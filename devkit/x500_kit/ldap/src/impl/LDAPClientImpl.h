#pragma once

#include "LdapClient.h"

#include <QByteArray>
#include <QSet>

namespace ldap_impl {

class LDAPMessage;
class LDAPSocket;

class LDAPClientImpl : public LdapClient
{
    Q_OBJECT
public:
    // Bytes read from the socket at a time while no whole message is
    // buffered; the rest waits in the socket until it is needed.
    static constexpr qint64 kReadChunkSize = 64 * 1024;

    explicit LDAPClientImpl(QObject* parent = nullptr);

    void connect(const QString& host, quint16 port, bool ssl) override;
    void bind(const QString& dn, const QString& password) override;
    void unbind() override;
    LdapSearchResults* search(const LdapSearchParams& params) override;
    LdapOperationResult* add(const QString& dn, const QList<LdapAttribute>& attributes) override;
    LdapOperationResult* deleteEntry(const QString& dn) override;
    LdapOperationResult* compare(
        const QString& dn, const QString& attribute, const QByteArray& value) override;
    LdapOperationResult* modifyDN(
        const QString& dn, const QString& newRdn, bool deleteOldRdn, const QString& newSuperior) override;
    LdapOperationResult* modify(const QString& dn, const QList<LdapModifyOption>& modifications) override;
    State state() const override { return m_state; }

    // The id the next request takes (tests: ids past 127 and 65535).
    int nextMessageId() const { return m_nextMessageId; }
    void setNextMessageId(int messageId);
    // The connection time-out of the sockets made from now on (tests).
    void setConnectTimeout(int milliseconds) { m_connectTimeoutMs = milliseconds; }

signals:
    void newLDAPMessage(const ldap_impl::LDAPMessage& message);

private slots:
    void onSocketReady();
    void onSocketError();
    void onSocketDisconnected();
    void onSocketReadyRead();
    void onNewLDAPMessage(const ldap_impl::LDAPMessage& message);

private:
    int takeMessageId();
    // Frames and writes the request.
    void send(const LDAPMessage& message);
    void setState(State state);
    void scheduleRead();
    void dropConnection(const char* reason);
    LdapOperationResult* newOperationResult(int messageId);

    State m_state = Disconnected;
    LDAPSocket* m_socket = nullptr;
    QByteArray m_receiveBuffer;
    int m_nextMessageId = 1;
    // Ids of the bind requests still waiting for their reply on this
    // connection; a bind reply counts only when it answers one of them.
    QSet<int> m_pendingBindIds;
    bool m_readScheduled = false;
    int m_connectTimeoutMs;
};

} // namespace ldap_impl
