#pragma once

#include "LdapAttribute.h"

#include <QList>
#include <QObject>
#include <QString>

class Engine;
class LdapClient;

// One connection to the directory server of the current options, bound with
// one DN and password. It connects at construction, binds as soon as the
// connection stands and logs every state; it neither retries nor closes
// itself. Its owner watches ldapClient()'s stateChanged and deletes the
// session when done. Main thread only.
class DirectoryServerSession : public QObject
{
    Q_OBJECT

public:
    DirectoryServerSession(Engine* engine, const QString& dn, const QString& password, QObject* parent);
    ~DirectoryServerSession() override;

    LdapClient* ldapClient() const { return m_client; }
    const QString& dn() const { return m_dn; }

    // The attributes of the entry a directory login found, kept for it.
    void setLdapAttributes(const QList<LdapAttribute>& attributes) { m_ldapAttributes = attributes; }
    const QList<LdapAttribute>& ldapAttributes() const { return m_ldapAttributes; }

private slots:
    void onClientStateChanged();

private:
    Engine* m_engine;
    QString m_dn;
    QString m_password;
    LdapClient* m_client;
    QList<LdapAttribute> m_ldapAttributes;
};
