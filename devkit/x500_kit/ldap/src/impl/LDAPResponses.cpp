/*
 * Decodes the replies the client receives. Every result-carrying response turns its argument list
 * into an LdapResult through LDAPUtils and marks itself null when no result can be read;
 * isResultType tells which type numbers go that way. A search entry is read by readEntry as the
 * object name plus a list of attributes with their values. Any element of the wrong kind or
 * position fails the whole entry, leaving a null message holding a default entry rather than a
 * partial one.
 */
#include "impl/LDAPResponses.h"

namespace ldap_impl {

LDAPResultResponse::LDAPResultResponse(int type, int messageId, const Asn1ArgList& args)
    : LDAPMessage(type, messageId)
    , m_result(LDAPUtils::asn1ArgsToLDAPResult(args))
{
    if (m_result.isNull()) {
        setNull();
    }
}

bool LDAPResultResponse::isResultType(int type)
{
    switch (type) {
    case BindResponse:
    case SearchResultDone:
    case ModifyResponse:
    case AddResponse:
    case DelResponse:
    case ModifyDNResponse:
    case CompareResponse:
        return true;
    default:
        return false;
    }
}

namespace {

// SearchResultEntry: objectName, then a SEQUENCE of attributes, each a
// SEQUENCE of its type and a SET of its values.
bool readEntry(const Asn1ArgList& args, LdapSearchResultEntry* entry)
{
    QString objectName;
    Asn1ArgList attributeList;
    // The name must sit at index 0 and the attribute list at index 1; any other shape fails at
    // once.
    if (!args.readOctetString(0, objectName) || !args.readSequence(1, attributeList)) {
        return false;
    }
    QList<LdapAttribute> attributes;
    attributes.reserve(attributeList.count());
    for (int i = 0; i < attributeList.count(); ++i) {
        Asn1ArgList attributeArgs;
        QString type;
        Asn1ArgList valueSet;
        if (!attributeList.readSequence(i, attributeArgs) || !attributeArgs.readOctetString(0, type)
            || !attributeArgs.readSet(1, valueSet)) {
            return false;
        }
        QList<QByteArray> values;
        values.reserve(valueSet.count());
        for (int j = 0; j < valueSet.count(); ++j) {
            QByteArray value;
            // A single value that is not an octet string fails the whole entry, not just that
            // attribute.
            if (!valueSet.readOctetString(j, value)) {
                return false;
            }
            values.append(value);
        }
        attributes.append(LdapAttribute(type, values));
    }
    *entry = LdapSearchResultEntry(objectName, attributes);
    return true;
}

} // namespace

LDAPMessageSearchResultEntry::LDAPMessageSearchResultEntry(int messageId, const Asn1ArgList& args)
    : LDAPMessage(SearchResultEntry, messageId)
{
    if (!readEntry(args, &m_entry)) {
        m_entry = LdapSearchResultEntry();
        setNull();
    }
}

} // namespace ldap_impl
