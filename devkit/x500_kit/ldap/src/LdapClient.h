#pragma once

#include "LdapAttribute.h"
#include "LdapOperationResult.h"
#include "LdapSearchParams.h"
#include "LdapSearchResults.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

// An asynchronous LDAP version 3 client over one plain or TLS connection.
// Lives on the thread that creates it and never blocks: each operation
// writes one request and returns; the outcome arrives later as a state
// change of the client or of the returned result object. The client owns its
// socket and every result object it returns (a caller may delete a result
// object earlier). Message ids count from 1 for the life of the client,
// across unbind and reconnect.
//
// Inside this class and its subclasses the member connect() hides
// QObject::connect: call QObject::connect explicitly there.
class LdapClient : public QObject
{
    Q_OBJECT
public:
    enum State : int
    {
        Disconnected = 0, // initial, and after the server closed the connection
        Connected = 1, // TCP (and TLS) connection up, not bound
        Bound = 2, // a bind succeeded: directory operations are accepted
        BindError = 3, // a bind failed; only the server closing leads out
        SocketError = 4 // the socket failed or timed out; final
    };
    Q_ENUM(State)

    // A new client in state Disconnected.
    static LdapClient* create(QObject* parent = nullptr);

    // Only in Disconnected: opens a new connection (TLS when `ssl`); the
    // state becomes Connected when it stands. Warns about port 389 with TLS
    // and 636 without, and connects all the same.
    virtual void connect(const QString& host, quint16 port, bool ssl) = 0;
    // Only in Connected: a simple bind. A non-empty DN with an empty password
    // is refused at once (state BindError, nothing sent): servers take it as
    // an unauthenticated bind and answer success.
    virtual void bind(const QString& dn, const QString& password) = 0;
    // Only in Bound: sends an unbind and goes back to Connected.
    virtual void unbind() = 0;
    // The directory operations; only in Bound, null otherwise. add and
    // modify also give null (after a critical line, using no message id) for
    // an attribute without values.
    virtual LdapSearchResults* search(const LdapSearchParams& params) = 0;
    virtual LdapOperationResult* add(const QString& dn, const QList<LdapAttribute>& attributes) = 0;
    virtual LdapOperationResult* deleteEntry(const QString& dn) = 0;
    virtual LdapOperationResult* compare(const QString& dn, const QString& attribute, const QByteArray& value)
        = 0;
    // The new superior is sent only when it is not empty.
    virtual LdapOperationResult* modifyDN(
        const QString& dn, const QString& newRdn, bool deleteOldRdn, const QString& newSuperior)
        = 0;
    virtual LdapOperationResult* modify(const QString& dn, const QList<LdapModifyOption>& modifications) = 0;
    virtual State state() const = 0;

signals:
    void stateChanged();

protected:
    explicit LdapClient(QObject* parent)
        : QObject(parent)
    {
    }
};
