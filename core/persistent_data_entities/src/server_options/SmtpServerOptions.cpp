/*
 * Serialises the SMTP host, port, account, sender and two protocol flags as an eight-item ArgList.
 * The item order in toByteArray must match the read order in fromByteArray, because the reader
 * finds values by position alone. There is no empty-bytes shortcut: the null record writes empty
 * strings, port 0 and false flags. Those read back as a non-null record, which does not equal
 * defaultValue because that uses port 587.
 */
#include "server_options/SmtpServerOptions.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

// Every record built here is non-null, whatever the port or host.
SmtpServerOptions::SmtpServerOptions(const QString& smtpServerHost, quint16 smtpServerPort,
    const QString& userName, const QString& password, const QString& senderEmail,
    const QString& senderDisplayName, bool useSmtpsProtocol, bool isUnencryptedSmtpConnectionAllowed)
    : m_isNull(false)
    , m_smtpServerHost(smtpServerHost)
    , m_smtpServerPort(smtpServerPort)
    , m_userName(userName)
    , m_password(password)
    , m_senderEmail(senderEmail)
    , m_senderDisplayName(senderDisplayName)
    , m_useSmtpsProtocol(useSmtpsProtocol)
    , m_isUnencryptedSmtpConnectionAllowed(isUnencryptedSmtpConnectionAllowed)
{
}

const SmtpServerOptions& SmtpServerOptions::defaultValue()
{
    // 587 is the standard mail-submission port. All text fields start empty and both flags start
    // off.
    static const SmtpServerOptions value(
        QString(), 587, QString(), QString(), QString(), QString(), false, false);
    return value;
}

SmtpServerOptions SmtpServerOptions::fromByteArray(const QByteArray& bytes)
{
    // These reads mirror the appends in toByteArray. Moving one field would misread every field
    // after it.
    ArgReader reader(bytes);
    const QString smtpServerHost = reader.readString();
    // The port is read as quint16, so stored values range from 0 to 65535.
    const quint16 smtpServerPort = reader.readUInt16();
    const QString userName = reader.readString();
    const QString password = reader.readString();
    const QString senderEmail = reader.readString();
    const QString senderDisplayName = reader.readString();
    const bool useSmtpsProtocol = reader.readBool();
    const bool isUnencryptedSmtpConnectionAllowed = reader.readBool();
    // The error is checked once, after all eight reads. Any value read after a failure is
    // discarded.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return SmtpServerOptions();
    }
    return SmtpServerOptions(smtpServerHost, smtpServerPort, userName, password, senderEmail,
        senderDisplayName, useSmtpsProtocol, isUnencryptedSmtpConnectionAllowed);
}

QByteArray SmtpServerOptions::toByteArray() const
{
    ArgList args;
    args.append(m_smtpServerHost);
    // The port's declared type chooses the ArgList append overload. Changing m_smtpServerPort's
    // type would change the written item, and readUInt16 would then fail or misread it.
    args.append(m_smtpServerPort);
    args.append(m_userName);
    args.append(m_password);
    args.append(m_senderEmail);
    args.append(m_senderDisplayName);
    args.append(m_useSmtpsProtocol);
    args.append(m_isUnencryptedSmtpConnectionAllowed);
    return args.toByteArray();
}

QString SmtpServerOptions::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName("SmtpServerOptions::toString"));
    builder.add("m_isNull", m_isNull);
    builder.add("m_smtpServerHost", m_smtpServerHost);
    // The port is turned into text for the builder.
    builder.add("m_smtpServerPort", QString::number(m_smtpServerPort));
    builder.add("m_userName", m_userName);
    // Only the password's length is logged. The user name and sender are shown as they are.
    builder.add("m_password.size()", QString::number(m_password.size()));
    builder.add("m_senderEmail", m_senderEmail);
    builder.add("m_senderDisplayName", m_senderDisplayName);
    builder.add("m_useSmtpsProtocol", m_useSmtpsProtocol);
    builder.add("m_isUnencryptedSmtpConnectionAllowed", m_isUnencryptedSmtpConnectionAllowed);
    return builder.toString();
}
