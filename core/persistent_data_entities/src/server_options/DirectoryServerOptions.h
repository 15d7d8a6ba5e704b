#pragma once

#include "directory/DirectoryFieldMapping.h"
#include "prime/HostPort.h"

#include <QByteArray>
#include <QString>

// The directory (LDAP) server users may sign in against, the account the
// server binds with, and the periodic synchronisation of users from it.
class DirectoryServerOptions
{
public:
    // The null record.
    DirectoryServerOptions() = default;
    DirectoryServerOptions(bool isDirectoryServerEnabled, const HostPort& hostPort, bool isSslEnabled,
        const QString& adminDn, const QString& adminPassword, const QString& baseDnForUserAuth,
        const QString& attrNameForUserAuth, bool isUserSyncEnabled, qint64 userSyncIntervalInMillis,
        const DirectoryFieldMapping& fieldMapping);

    // Port 636 with TLS, synchronisation every hour, the default mapping.
    static const DirectoryServerOptions& defaultValue();

    // Empty bytes give the null record silently. Otherwise reads the list
    // (bool, string host, quint16 port, bool TLS, string admin DN, string
    // admin password, string base DN, string auth attribute, bool sync,
    // qint64 interval, bytes mapping); any failed read logs the reader's error
    // (critical) and gives the null record. A mapping blob that does not read
    // falls back to the default-constructed mapping on its own. The host and
    // port always become a non-null HostPort, even an empty host.
    static DirectoryServerOptions fromByteArray(const QByteArray& bytes);
    // The null record writes empty bytes, so it reads back null; a null
    // HostPort writes an empty host and port 0.
    QByteArray toByteArray() const;
    // The admin password shows as its length only: this text goes to the log.
    QString toString() const;

    bool isNull() const { return m_isNull; }
    bool isDirectoryServerEnabled() const { return m_isDirectoryServerEnabled; }
    const HostPort& hostPort() const { return m_hostPort; }
    bool isSslEnabled() const { return m_isSslEnabled; }
    const QString& adminDn() const { return m_adminDn; }
    const QString& adminPassword() const { return m_adminPassword; }
    const QString& baseDnForUserAuth() const { return m_baseDnForUserAuth; }
    const QString& attrNameForUserAuth() const { return m_attrNameForUserAuth; }
    bool isUserSyncEnabled() const { return m_isUserSyncEnabled; }
    qint64 userSyncIntervalInMillis() const { return m_userSyncIntervalInMillis; }
    const DirectoryFieldMapping& fieldMapping() const { return m_fieldMapping; }

    friend bool operator==(const DirectoryServerOptions&, const DirectoryServerOptions&) = default;

private:
    bool m_isNull = true;
    bool m_isDirectoryServerEnabled = false;
    HostPort m_hostPort;
    bool m_isSslEnabled = false;
    QString m_adminDn;
    QString m_adminPassword;
    QString m_baseDnForUserAuth;
    QString m_attrNameForUserAuth;
    bool m_isUserSyncEnabled = false;
    qint64 m_userSyncIntervalInMillis = 0;
    DirectoryFieldMapping m_fieldMapping;
};
