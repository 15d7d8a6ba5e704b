#pragma once

#include "LdapResultCode.h"

#include <QString>

class Asn1ArgList;

// The outcome of an LDAP operation as the server reported it.
class LdapResult
{
public:
    // The null result: code Other, empty texts.
    LdapResult() = default;
    LdapResult(LdapResultCode code, const QString& dn, const QString& diagnosticMessage)
        : m_isNull(false)
        , m_code(code)
        , m_dn(dn)
        , m_diagnosticMessage(diagnosticMessage)
    {
    }

    bool isNull() const { return m_isNull; }
    LdapResultCode code() const { return m_code; }
    // The matched DN.
    const QString& dn() const { return m_dn; }
    const QString& diagnosticMessage() const { return m_diagnosticMessage; }
    bool isSuccess() const { return !m_isNull && m_code == LdapResultCode::Success; }

    // "m_code=InvalidCredentials (49), m_dn=, m_diagnosticMessage=..."; no
    // class name, brackets or null flag.
    QString toString() const;

    friend bool operator==(const LdapResult& a, const LdapResult& b)
    {
        return a.m_isNull == b.m_isNull && a.m_code == b.m_code && a.m_dn == b.m_dn
            && a.m_diagnosticMessage == b.m_diagnosticMessage;
    }

private:
    bool m_isNull = true;
    LdapResultCode m_code = LdapResultCode::Other;
    QString m_dn;
    QString m_diagnosticMessage;
};

class LDAPUtils
{
public:
    LDAPUtils() = delete;

    // Reads an LDAPResult from the first three elements of `args`: the
    // ENUMERATED code (any number, see LdapResultCode::fromWire), the matched
    // DN and the diagnostic message (OCTET STRINGs, UTF-8). Further elements
    // (a referral, SASL credentials) are ignored. A failed read logs "Wrong
    // args." (critical) and gives the null result.
    static LdapResult asn1ArgsToLDAPResult(const Asn1ArgList& args);
};
