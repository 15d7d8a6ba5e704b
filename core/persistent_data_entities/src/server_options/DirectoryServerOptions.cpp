/*
 * Implements the directory server record: the full constructor marks a record as set, defaultValue
 * builds the stock settings once, and toByteArray and fromByteArray convert to and from one flat
 * ArgList. The two conversions must name the fields in the same order, because the reader has no
 * field names and only follows position. The field mapping travels inside the list as a single
 * byte-array item produced by its own serialisation. toString produces the text used for logging.
 */
#include "server_options/DirectoryServerOptions.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

// Every record built here is non-null, even with every field empty. Only the default constructor
// leaves m_isNull true, and the defaulted operator== compares m_isNull as well, so the null record
// never equals a filled one.
DirectoryServerOptions::DirectoryServerOptions(bool isDirectoryServerEnabled, const HostPort& hostPort,
    bool isSslEnabled, const QString& adminDn, const QString& adminPassword, const QString& baseDnForUserAuth,
    const QString& attrNameForUserAuth, bool isUserSyncEnabled, qint64 userSyncIntervalInMillis,
    const DirectoryFieldMapping& fieldMapping)
    : m_isNull(false)
    , m_isDirectoryServerEnabled(isDirectoryServerEnabled)
    , m_hostPort(hostPort)
    , m_isSslEnabled(isSslEnabled)
    , m_adminDn(adminDn)
    , m_adminPassword(adminPassword)
    , m_baseDnForUserAuth(baseDnForUserAuth)
    , m_attrNameForUserAuth(attrNameForUserAuth)
    , m_isUserSyncEnabled(isUserSyncEnabled)
    , m_userSyncIntervalInMillis(userSyncIntervalInMillis)
    , m_fieldMapping(fieldMapping)
{
}

const DirectoryServerOptions& DirectoryServerOptions::defaultValue()
{
    // Built once, on the first call, as a function-local static. 3600000 ms is 1000 × 60 × 60,
    // which is one hour.
    static const DirectoryServerOptions value(false, HostPort(QString(), 636), true, QString(), QString(),
        QString(), QString(), true, 3600000, DirectoryFieldMapping::defaultValue());
    return value;
}

DirectoryServerOptions DirectoryServerOptions::fromByteArray(const QByteArray& bytes)
{
    // Returning before an ArgReader exists means a record stored as null reads back as null
    // without logging anything.
    if (bytes.isEmpty())
        return DirectoryServerOptions();
    ArgReader reader(bytes);
    // These reads must match the appends in toByteArray item for item. Reordering a single read
    // would shift every later field onto the wrong value, or make the reader fail.
    const bool isDirectoryServerEnabled = reader.readBool();
    const QString host = reader.readString();
    const quint16 port = reader.readUInt16();
    const bool isSslEnabled = reader.readBool();
    const QString adminDn = reader.readString();
    const QString adminPassword = reader.readString();
    const QString baseDnForUserAuth = reader.readString();
    const QString attrNameForUserAuth = reader.readString();
    const bool isUserSyncEnabled = reader.readBool();
    const qint64 userSyncIntervalInMillis = reader.readInt64();
    const QByteArray fieldMappingBytes = reader.readByteArray();
    // The error is checked once, after all reads. Any values read after the first failure are
    // discarded together with the rest.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return DirectoryServerOptions();
    }
    // The nested mapping bytes are decoded only after the outer list has read cleanly.
    return DirectoryServerOptions(isDirectoryServerEnabled, HostPort(host, port), isSslEnabled, adminDn,
        adminPassword, baseDnForUserAuth, attrNameForUserAuth, isUserSyncEnabled, userSyncIntervalInMillis,
        DirectoryFieldMapping::fromByteArray(fieldMappingBytes));
}

QByteArray DirectoryServerOptions::toByteArray() const
{
    // Writing nothing for the null record is what lets the empty-bytes check in fromByteArray
    // recognise it again.
    if (m_isNull)
        return QByteArray();
    ArgList args;
    args.append(m_isDirectoryServerEnabled);
    args.append(m_hostPort.host());
    args.append(m_hostPort.port());
    args.append(m_isSslEnabled);
    args.append(m_adminDn);
    args.append(m_adminPassword);
    args.append(m_baseDnForUserAuth);
    args.append(m_attrNameForUserAuth);
    args.append(m_isUserSyncEnabled);
    args.append(m_userSyncIntervalInMillis);
    // The mapping goes in as one byte-array item, which matches the single readByteArray in
    // fromByteArray.
    args.append(m_fieldMapping.toByteArray());
    return args.toByteArray();
}

QString DirectoryServerOptions::toString() const
{
    // The label comes from this literal method name, so renaming the class also means editing the
    // string.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName("DirectoryServerOptions::toString"));
    builder.add("m_isNull", m_isNull);
    builder.add("m_isDirectoryServerEnabled", m_isDirectoryServerEnabled);
    builder.add("m_hostPort.toString()", m_hostPort.toString());
    builder.add("m_isSslEnabled", m_isSslEnabled);
    builder.add("m_adminDn", m_adminDn);
    // Only the length is logged, never the password itself.
    builder.add("m_adminPassword.size()", QString::number(m_adminPassword.size()));
    builder.add("m_baseDnForUserAuth", m_baseDnForUserAuth);
    builder.add("m_attrNameForUserAuth", m_attrNameForUserAuth);
    builder.add("m_isUserSyncEnabled", m_isUserSyncEnabled);
    // The qint64 interval is turned into text for the builder.
    builder.add("m_userSyncIntervalInMillis", QString::number(m_userSyncIntervalInMillis));
    builder.add("m_fieldMapping.toString()", m_fieldMapping.toString());
    return builder.toString();
}
