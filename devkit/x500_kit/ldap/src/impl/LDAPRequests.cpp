/*
 * Builds the protocol-operation part of each request the directory client sends. Each request
 * class keeps its arguments from construction and, in protocolOpArgs, lays them out as an
 * Asn1ArgList in the element order of its LDAP operation. The add and modify requests share
 * attributeArgs for the shape of one attribute: its type followed by a SET of its values. The
 * delete request also overrides protocolOpTag and toByteArray, because its operation is a bare DN
 * under a primitive tag rather than a constructed list. A null delete message, or one whose DN
 * element cannot be read back, serializes to an empty array.
 */
#include "impl/LDAPRequests.h"

namespace ldap_impl {

namespace {

// Sent as the first element of every bind request; no other version is ever offered.
constexpr int kProtocolVersion = 3;

// A SEQUENCE of the attribute's type and a SET of its values.
Asn1ArgList attributeArgs(const LdapAttribute& attribute)
{
    // Values go into the SET in the order values() returns them; an attribute with no values
    // yields an empty SET.
    Asn1ArgList values;
    for (const QByteArray& value : attribute.values()) {
        values.appendOctetString(value);
    }
    Asn1ArgList args;
    args.appendOctetString(attribute.name());
    args.appendSet(values);
    return args;
}

} // namespace

LDAPMessageBindRequest::LDAPMessageBindRequest(int messageId, const QString& name, const QString& password)
    : LDAPMessage(BindRequest, messageId)
    , m_name(name)
    , m_password(password)
{
}

Asn1ArgList LDAPMessageBindRequest::protocolOpArgs() const
{
    // Order is fixed: version, name, then the password as context-specific primitive 0, the
    // simple-authentication choice. An anonymous bind passes an empty name and an empty password.
    Asn1ArgList args;
    args.appendInteger(kProtocolVersion);
    args.appendOctetString(m_name);
    args.appendContextSpecificPrimitive(0, m_password);
    return args;
}

LDAPMessageUnbindRequest::LDAPMessageUnbindRequest(int messageId)
    : LDAPMessage(UnbindRequest, messageId)
{
}

Asn1ArgList LDAPMessageUnbindRequest::protocolOpArgs() const
{
    // The single NULL is the only content, so the constructed application tag around it is never
    // empty.
    Asn1ArgList args;
    args.appendNull();
    return args;
}

LDAPMessageSearchRequest::LDAPMessageSearchRequest(int messageId, const LdapSearchParams& params)
    : LDAPMessage(SearchRequest, messageId)
    , m_params(params)
{
}

Asn1ArgList LDAPMessageSearchRequest::protocolOpArgs() const
{
    // Elements follow the SearchRequest order: base DN, scope, alias dereferencing, size limit,
    // time limit, typesOnly, filter, then the attribute list. A limit of 0 asks for no limit
    // beyond the server's own.
    Asn1ArgList args;
    args.appendOctetString(m_params.baseDn());
    args.appendEnumerated(m_params.scope());
    args.appendEnumerated(m_params.derefAliases());
    args.appendInteger(m_params.sizeLimit());
    args.appendInteger(m_params.timeLimit());
    args.appendBoolean(m_params.typesOnly());

    // Only equality and present filters are encoded; a missing filter or any other filter type
    // falls back to present on objectClass.
    const LdapSearchFilter* filter = m_params.filter().data();
    if (filter && filter->filterType() == LdapSearchFilter::EqualityMatch) {
        // The static_cast relies on filterType() naming the concrete filter class the object
        // really is.
        const auto* equality = static_cast<const LdapSearchEqualityMatchFilter*>(filter);
        Asn1ArgList assertion;
        assertion.appendOctetString(equality->attributeDescription());
        assertion.appendOctetString(equality->assertionValue());
        // The equality filter is constructed: for (uid=alice) it is the EqualityMatch tag holding
        // the octet strings "uid" and "alice".
        args.appendContextSpecificConstructed(LdapSearchFilter::EqualityMatch, assertion);
    } else if (filter && filter->filterType() == LdapSearchFilter::Present) {
        const auto* present = static_cast<const LdapSearchPresentFilter*>(filter);
        // The present filter is primitive: the attribute description's bytes sit directly under
        // the Present tag, with no inner octet-string header.
        args.appendContextSpecificPrimitive(LdapSearchFilter::Present, present->attributeDescription());
    } else {
        args.appendContextSpecificPrimitive(LdapSearchFilter::Present, QStringLiteral("objectClass"));
    }

    // An empty list is still written, as an empty SEQUENCE, which asks the server for all user
    // attributes.
    Asn1ArgList attributes;
    for (const QString& attribute : m_params.attributes()) {
        attributes.appendOctetString(attribute);
    }
    args.appendSequence(attributes);
    return args;
}

LDAPMessageModifyRequest::LDAPMessageModifyRequest(
    int messageId, const QString& objectDn, const QList<LdapModifyOption>& modifications)
    : LDAPMessage(ModifyRequest, messageId)
    , m_objectDn(objectDn)
    , m_modifications(modifications)
{
}

Asn1ArgList LDAPMessageModifyRequest::protocolOpArgs() const
{
    // Each modification becomes a SEQUENCE of its operation and one attribute SEQUENCE; all of
    // them go into one SEQUENCE after the DN, which is empty when no modifications were given.
    Asn1ArgList changes;
    for (const LdapModifyOption& option : m_modifications) {
        Asn1ArgList change;
        change.appendEnumerated(option.operation());
        change.appendSequence(attributeArgs(option.attribute()));
        changes.appendSequence(change);
    }
    Asn1ArgList args;
    args.appendOctetString(m_objectDn);
    args.appendSequence(changes);
    return args;
}

LDAPMessageAddRequest::LDAPMessageAddRequest(
    int messageId, const QString& entryDn, const QList<LdapAttribute>& attributes)
    : LDAPMessage(AddRequest, messageId)
    , m_entryDn(entryDn)
    , m_attributes(attributes)
{
}

Asn1ArgList LDAPMessageAddRequest::protocolOpArgs() const
{
    // Each attribute becomes a SEQUENCE of its type and its value SET, inside one SEQUENCE after
    // the entry DN.
    Asn1ArgList attributes;
    for (const LdapAttribute& attribute : m_attributes) {
        attributes.appendSequence(attributeArgs(attribute));
    }
    Asn1ArgList args;
    args.appendOctetString(m_entryDn);
    args.appendSequence(attributes);
    return args;
}

LDAPMessageDeleteRequest::LDAPMessageDeleteRequest(int messageId, const QString& entryDn)
    : LDAPMessage(DelRequest, messageId)
    , m_entryDn(entryDn)
{
}

Asn1Tag LDAPMessageDeleteRequest::protocolOpTag() const
{
    // Primitive rather than constructed, because the delete operation is the DN itself and not a
    // SEQUENCE around it.
    return Asn1Tag(Asn1Tag::Application, Asn1Tag::Primitive, DelRequest);
}

Asn1ArgList LDAPMessageDeleteRequest::protocolOpArgs() const
{
    Asn1ArgList args;
    args.appendOctetString(m_entryDn);
    return args;
}

QByteArray LDAPMessageDeleteRequest::toByteArray() const
{
    if (isNull()) {
        return QByteArray();
    }
    // The DN's content bytes are read back from element 0 of the list protocolOpArgs builds; if
    // that read fails, an empty array is returned, as for a null message.
    QByteArray dn;
    if (!protocolOpArgs().rawElement(0, false, dn)) {
        return QByteArray();
    }
    Asn1ArgList message;
    // The message id INTEGER comes first, then the DN bytes under the primitive delete tag built
    // by protocolOpTag.
    message.appendInteger(messageId());
    message.appendElement(protocolOpTag(), dn);
    return message.toByteArray();
}

LDAPMessageModifyDNRequest::LDAPMessageModifyDNRequest(int messageId, const QString& entryDn,
    const QString& newRdn, bool deleteOldRdn, const QString& newSuperior)
    : LDAPMessage(ModifyDNRequest, messageId)
    , m_entryDn(entryDn)
    , m_newRdn(newRdn)
    , m_deleteOldRdn(deleteOldRdn)
    , m_newSuperior(newSuperior)
{
}

Asn1ArgList LDAPMessageModifyDNRequest::protocolOpArgs() const
{
    Asn1ArgList args;
    args.appendOctetString(m_entryDn);
    args.appendOctetString(m_newRdn);
    args.appendBoolean(m_deleteOldRdn);
    // When no new superior is given, the element is left out, and the entry keeps its current
    // parent under the new RDN.
    if (!m_newSuperior.isEmpty()) {
        args.appendContextSpecificPrimitive(0, m_newSuperior);
    }
    return args;
}

LDAPMessageCompareRequest::LDAPMessageCompareRequest(int messageId, const QString& entryDn,
    const QString& attributeDescription, const QByteArray& assertionValue)
    : LDAPMessage(CompareRequest, messageId)
    , m_entryDn(entryDn)
    , m_attributeDescription(attributeDescription)
    , m_assertionValue(assertionValue)
{
}

Asn1ArgList LDAPMessageCompareRequest::protocolOpArgs() const
{
    // The value stays raw bytes, so a binary value is compared without any text conversion.
    Asn1ArgList assertion;
    assertion.appendOctetString(m_attributeDescription);
    assertion.appendOctetString(m_assertionValue);
    Asn1ArgList args;
    args.appendOctetString(m_entryDn);
    args.appendSequence(assertion);
    return args;
}

} // namespace ldap_impl
