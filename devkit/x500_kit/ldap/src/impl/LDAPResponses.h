#pragma once

#include "LdapAttribute.h"
#include "LdapResult.h"
#include "impl/LDAPMessage.h"

namespace ldap_impl {

// The responses that carry an LDAPResult. One whose result does not decode
// is a null message with the null result.
class LDAPResultResponse : public LDAPMessage
{
public:
    Asn1ArgList protocolOpArgs() const override { return Asn1ArgList(); }
    const LdapResult& result() const { return m_result; }

    // True for the seven types built on this class.
    static bool isResultType(int type);

protected:
    LDAPResultResponse(int type, int messageId, const Asn1ArgList& args);

private:
    LdapResult m_result;
};

template <int kType> class LDAPResultResponseOf : public LDAPResultResponse
{
public:
    LDAPResultResponseOf(int messageId, const Asn1ArgList& args)
        : LDAPResultResponse(kType, messageId, args)
    {
    }
};

using LDAPMessageBindResponse = LDAPResultResponseOf<LDAPMessage::BindResponse>;
using LDAPMessageSearchResultDone = LDAPResultResponseOf<LDAPMessage::SearchResultDone>;
using LDAPMessageModifyResponse = LDAPResultResponseOf<LDAPMessage::ModifyResponse>;
using LDAPMessageAddResponse = LDAPResultResponseOf<LDAPMessage::AddResponse>;
using LDAPMessageDeleteResponse = LDAPResultResponseOf<LDAPMessage::DelResponse>;
using LDAPMessageModifyDNResponse = LDAPResultResponseOf<LDAPMessage::ModifyDNResponse>;
using LDAPMessageCompareResponse = LDAPResultResponseOf<LDAPMessage::CompareResponse>;

// One entry of a search. An entry that does not decode makes a null message.
class LDAPMessageSearchResultEntry : public LDAPMessage
{
public:
    LDAPMessageSearchResultEntry(int messageId, const Asn1ArgList& args);
    Asn1ArgList protocolOpArgs() const override { return Asn1ArgList(); }
    const LdapSearchResultEntry& entry() const { return m_entry; }

private:
    LdapSearchResultEntry m_entry;
};

} // namespace ldap_impl
