/*
 * Encodes requests as a message id integer followed by one application-tagged operation element,
 * and decodes received frame contents the other way. On the way in, splitMessage checks the id and
 * operation elements and strips trailing controls. createFromByteArray then reads the id, takes
 * the operation's inner elements and picks the response class from the operation's tag number.
 */
#include "impl/LDAPMessage.h"

#include "impl/LDAPResponses.h"

#include <QDebug>

namespace ldap_impl {

void LDAPMessage::setNull()
{
    m_isNull = true;
    m_type = -1;
    m_messageId = -1;
}

QByteArray LDAPMessage::toByteArray() const
{
    if (m_isNull) {
        return QByteArray();
    }
    Asn1ArgList message;
    message.appendInteger(m_messageId);
    // A failed append returns empty, as for a null message, rather than the id alone.
    if (!message.appendElement(protocolOpTag(), protocolOpArgs().toByteArray())) {
        return QByteArray();
    }
    return message.toByteArray();
}

Asn1Tag LDAPMessage::protocolOpTag() const
{
    return Asn1Tag(Asn1Tag::Application, Asn1Tag::Constructed, m_type);
}

namespace {

// Splits a message's content into the message id element and the operation
// element. Controls ([0] constructed, 0xA0) may follow; they are skipped
// here, since the element list refuses tag number 0 and a reply with
// controls must still reach the request that waits for it.
bool splitMessage(const QByteArray& content, Asn1ArgList* messageArgs)
{
    const char* data = content.constData();
    const qint64 size = content.size();
    qint64 position = 0;
    // Exactly two elements must be readable; position ends just past the operation element.
    for (int i = 0; i < 2; ++i) {
        Asn1ArgList::ElementSpan span;
        if (!Asn1ArgList::readElementSpan(data + position, size - position, &span)) {
            return false;
        }
        position += span.end();
    }
    if (position < size) {
        if (quint8(data[position]) != 0xA0) {
            return false;
        }
        Asn1Length::ReadStatus status;
        const Asn1Length length = Asn1Length::read(data + position + 1, size - position - 1, &status);
        // The controls element must fill the rest exactly: with 7 bytes left starting A0 05, 1 + 1
        // + 5 = 7 passes, while any byte trailing it fails.
        if (length.isNull() || 1 + qint64(length.byteSize()) + length.value() != size - position) {
            return false;
        }
    }
    return Asn1ArgList::fromByteArray(position < size ? content.left(position) : content, *messageArgs);
}

} // namespace

LDAPMessage* LDAPMessage::createFromByteArray(const QByteArray& content)
{
    Asn1ArgList messageArgs;
    if (!splitMessage(content, &messageArgs)) {
        return nullptr;
    }
    int messageId = 0;
    if (!messageArgs.readInteger(0, messageId)) {
        return nullptr;
    }
    Asn1ArgList::ElementSpan span;
    QByteArray operation;
    if (!messageArgs.elementSpan(1, &span) || !messageArgs.rawElement(1, true, operation)) {
        return nullptr;
    }
    Asn1ArgList args;
    // The difference of the two offsets is the length of the operation's tag and length header;
    // cutting it leaves args holding the elements inside the operation.
    if (!Asn1ArgList::fromByteArray(operation.mid(span.contentOffset - span.offset), args)) {
        return nullptr;
    }
    // A tag of another class maps to -1 and falls to default, so a context tag that happens to
    // carry number 1 is not taken for a bind response.
    const int number = span.tag.tagClass() == Asn1Tag::Application ? span.tag.number() : -1;
    switch (number) {
    case BindResponse:
        return new LDAPMessageBindResponse(messageId, args);
    case SearchResultEntry:
        return new LDAPMessageSearchResultEntry(messageId, args);
    case SearchResultDone:
        return new LDAPMessageSearchResultDone(messageId, args);
    case ModifyResponse:
        return new LDAPMessageModifyResponse(messageId, args);
    case AddResponse:
        return new LDAPMessageAddResponse(messageId, args);
    case DelResponse:
        return new LDAPMessageDeleteResponse(messageId, args);
    case ModifyDNResponse:
        return new LDAPMessageModifyDNResponse(messageId, args);
    case CompareResponse:
        return new LDAPMessageCompareResponse(messageId, args);
    default:
        qCritical() << "Unhandled LDAPMessage: " << operation;
        return nullptr;
    }
}

} // namespace ldap_impl
