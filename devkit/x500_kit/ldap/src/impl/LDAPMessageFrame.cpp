/*
 * Wraps a message's content in a sequence header for sending, and cuts whole frames off the front
 * of a receive buffer. CutResult reports whether a frame was cut, more bytes are needed, or the
 * stream cannot be read.
 */
#include "impl/LDAPMessageFrame.h"

#include "Asn1ArgList.h"
#include "impl/LDAPMessage.h"

namespace ldap_impl {

LDAPMessageFrame::LDAPMessageFrame(const LDAPMessage& message)
    : m_isNull(false)
    , m_content(message.toByteArray())
{
}

QByteArray LDAPMessageFrame::toByteArray() const
{
    if (m_isNull) {
        return QByteArray();
    }
    const QByteArray length = Asn1Length(quint32(m_content.size())).toByteArray();
    QByteArray frame;
    frame.reserve(1 + length.size() + m_content.size());
    frame.append(Asn1Tag::kSequenceByte);
    frame.append(length);
    frame.append(m_content);
    return frame;
}

LDAPMessageFrame LDAPMessageFrame::takeFromBuffer(QByteArray& buffer, CutResult* result)
{
    CutResult ignored;
    // Callers may pass null when they only want the frame.
    CutResult& cut = result ? *result : ignored;
    cut = NoFrame;
    if (buffer.isEmpty()) {
        return LDAPMessageFrame();
    }
    const qsizetype start = buffer.indexOf(Asn1Tag::kSequenceByte);
    if (start < 0) {
        // Bytes without any sequence byte are kept until they exceed kMaxJunkSize, then dropped at
        // once.
        if (buffer.size() > kMaxJunkSize) {
            buffer.clear();
        }
        return LDAPMessageFrame();
    }
    if (start > 0) {
        buffer.remove(0, start);
    }

    const char* data = buffer.constData();
    const qsizetype size = buffer.size();
    Asn1Length::ReadStatus status = Asn1Length::Incomplete;
    const Asn1Length length = Asn1Length::read(data + 1, size - 1, &status);
    if (status == Asn1Length::Unsupported) {
        cut = Malformed;
        return LDAPMessageFrame();
    }
    // A null length without an Unsupported status means the header is not complete yet; cut stays
    // NoFrame and only the junk has been removed.
    if (length.isNull()) {
        return LDAPMessageFrame();
    }
    if (qint64(length.value()) > kMaxContentSize) {
        cut = TooLarge;
        return LDAPMessageFrame();
    }
    const qint64 headerSize = 1 + length.byteSize();
    const qint64 frameSize = headerSize + length.value();
    // The frame has not fully arrived; the buffer keeps it from its sequence byte on.
    if (frameSize > size) {
        return LDAPMessageFrame();
    }
    LDAPMessageFrame frame;
    frame.m_isNull = false;
    frame.m_content = buffer.mid(headerSize, length.value());
    if (frameSize == size) {
        buffer.clear();
    } else {
        buffer.remove(0, frameSize);
    }
    cut = Frame;
    return frame;
}

} // namespace ldap_impl
