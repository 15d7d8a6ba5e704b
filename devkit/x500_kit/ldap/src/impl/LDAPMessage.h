#pragma once

#include "Asn1ArgList.h"
#include "Asn1Tag.h"
#include "LdapResult.h"

#include <QByteArray>

namespace ldap_impl {

// One LDAP message: a message id and one protocol operation. Requests are
// only written, responses only read; createFromByteArray is the one way in.
class LDAPMessage
{
public:
    // The application tag numbers of the protocol operations.
    enum Type : int
    {
        BindRequest = 0,
        BindResponse = 1,
        UnbindRequest = 2,
        SearchRequest = 3,
        SearchResultEntry = 4,
        SearchResultDone = 5,
        ModifyRequest = 6,
        ModifyResponse = 7,
        AddRequest = 8,
        AddResponse = 9,
        DelRequest = 10,
        DelResponse = 11,
        ModifyDNRequest = 12,
        ModifyDNResponse = 13,
        CompareRequest = 14,
        CompareResponse = 15
    };

    virtual ~LDAPMessage() = default;

    // The message id element followed by the operation element, without the
    // outer SEQUENCE header; empty for a null message.
    virtual QByteArray toByteArray() const;
    // Application class, constructed, number = type.
    virtual Asn1Tag protocolOpTag() const;
    // The elements inside the operation; empty for responses.
    virtual Asn1ArgList protocolOpArgs() const = 0;

    bool isNull() const { return m_isNull; }
    // -1 in a null message.
    int type() const { return m_type; }
    // -1 in a null message.
    int messageId() const { return m_messageId; }

    // Decodes the content of one received frame into a new response owned
    // by the caller. Null when the content is not a message id and an
    // operation (optionally followed by controls, which are ignored), or
    // when the operation is of a kind not decoded here (logged critical:
    // "Unhandled LDAPMessage: " and the operation's bytes). A response whose
    // result or entry does not decode is returned as a null message.
    static LDAPMessage* createFromByteArray(const QByteArray& content);

protected:
    // The null message.
    LDAPMessage() = default;
    LDAPMessage(int type, int messageId)
        : m_isNull(false)
        , m_type(type)
        , m_messageId(messageId)
    {
    }
    void setNull();

private:
    bool m_isNull = true;
    int m_type = -1;
    int m_messageId = -1;
};

} // namespace ldap_impl
