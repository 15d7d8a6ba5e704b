/*
 * Formats an LdapResult for logs and builds one from the decoded elements of a server reply.
 */
#include "LdapResult.h"

#include "Asn1ArgList.h"

#include <QDebug>

QString LdapResult::toString() const
{
    return QStringLiteral("m_code=") + m_code.toString() + QStringLiteral(", m_dn=") + m_dn
        + QStringLiteral(", m_diagnosticMessage=") + m_diagnosticMessage;
}

LdapResult LDAPUtils::asn1ArgsToLDAPResult(const Asn1ArgList& args)
{
    int code = 0;
    QString dn;
    QString diagnosticMessage;
    // The reads stop at the first one that fails, and any failure discards the code and texts
    // already read.
    if (!args.readEnumerated(0, code) || !args.readOctetString(1, dn)
        || !args.readOctetString(2, diagnosticMessage)) {
        qCritical() << "Wrong args.";
        return LdapResult();
    }
    return LdapResult(LdapResultCode::fromWire(code), dn, diagnosticMessage);
}
