#pragma once

#include "LdapAttribute.h"
#include "LdapSearchParams.h"
#include "impl/LDAPMessage.h"

#include <QList>
#include <QString>

namespace ldap_impl {

// Simple bind, protocol version 3.
class LDAPMessageBindRequest : public LDAPMessage
{
public:
    LDAPMessageBindRequest(int messageId, const QString& name, const QString& password);
    Asn1ArgList protocolOpArgs() const override;

private:
    QString m_name;
    QString m_password;
};

// Written as a constructed application tag around a NULL element:
// 0x62 0x02 0x05 0x00.
class LDAPMessageUnbindRequest : public LDAPMessage
{
public:
    explicit LDAPMessageUnbindRequest(int messageId);
    Asn1ArgList protocolOpArgs() const override;
};

class LDAPMessageSearchRequest : public LDAPMessage
{
public:
    LDAPMessageSearchRequest(int messageId, const LdapSearchParams& params);
    // Parameters without a filter search with (objectClass=*), which every
    // entry matches.
    Asn1ArgList protocolOpArgs() const override;

private:
    LdapSearchParams m_params;
};

class LDAPMessageModifyRequest : public LDAPMessage
{
public:
    LDAPMessageModifyRequest(
        int messageId, const QString& objectDn, const QList<LdapModifyOption>& modifications);
    Asn1ArgList protocolOpArgs() const override;

private:
    QString m_objectDn;
    QList<LdapModifyOption> m_modifications;
};

class LDAPMessageAddRequest : public LDAPMessage
{
public:
    LDAPMessageAddRequest(int messageId, const QString& entryDn, const QList<LdapAttribute>& attributes);
    Asn1ArgList protocolOpArgs() const override;

private:
    QString m_entryDn;
    QList<LdapAttribute> m_attributes;
};

// The DN directly under a primitive application tag: 0x4A, length, UTF-8.
class LDAPMessageDeleteRequest : public LDAPMessage
{
public:
    LDAPMessageDeleteRequest(int messageId, const QString& entryDn);
    QByteArray toByteArray() const override;
    Asn1Tag protocolOpTag() const override;
    Asn1ArgList protocolOpArgs() const override;

private:
    QString m_entryDn;
};

// The new superior is written only when it is not empty.
class LDAPMessageModifyDNRequest : public LDAPMessage
{
public:
    LDAPMessageModifyDNRequest(int messageId, const QString& entryDn, const QString& newRdn,
        bool deleteOldRdn, const QString& newSuperior);
    Asn1ArgList protocolOpArgs() const override;

private:
    QString m_entryDn;
    QString m_newRdn;
    bool m_deleteOldRdn;
    QString m_newSuperior;
};

class LDAPMessageCompareRequest : public LDAPMessage
{
public:
    LDAPMessageCompareRequest(int messageId, const QString& entryDn, const QString& attributeDescription,
        const QByteArray& assertionValue);
    Asn1ArgList protocolOpArgs() const override;

private:
    QString m_entryDn;
    QString m_attributeDescription;
    QByteArray m_assertionValue;
};

} // namespace ldap_impl
