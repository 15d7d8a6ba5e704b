#pragma once

#include <QByteArray>

namespace ldap_impl {

class LDAPMessage;

// One LDAP message on the byte stream: the SEQUENCE tag 0x30, the length of
// the content and the content (the message id element and the operation
// element). Cuts whole messages from the head of a receive buffer.
class LDAPMessageFrame
{
public:
    // The largest content accepted from a peer; a bigger message is never
    // buffered, its connection is dropped.
    static constexpr qint64 kMaxContentSize = 16 * 1024 * 1024;
    // Bytes kept while no 0x30 has been seen; more are cleared.
    static constexpr qsizetype kMaxJunkSize = 1024;

    // What cutting found at the head of the buffer.
    enum CutResult
    {
        NoFrame, // nothing whole yet: wait for more bytes
        Frame, // a frame was cut
        TooLarge, // the head message announces more than kMaxContentSize
        Malformed // the head message's length can never be read
    };

    // The null frame.
    LDAPMessageFrame() = default;
    explicit LDAPMessageFrame(const LDAPMessage& message);

    bool isNull() const { return m_isNull; }
    const QByteArray& content() const { return m_content; }

    // Empty for a null frame; else 0x30, the length and the content.
    QByteArray toByteArray() const;

    // Cuts the first whole message from the head of `buffer`. Bytes before
    // the first 0x30 are dropped; a buffer of more than kMaxJunkSize bytes
    // without one is cleared. The head message is cut as soon as it is whole,
    // whatever follows it, and only its header is read, so cutting a buffer
    // of many messages costs the size of one. The buffer is left as it is
    // unless a frame is cut or junk is dropped.
    static LDAPMessageFrame takeFromBuffer(QByteArray& buffer, CutResult* result = nullptr);

private:
    bool m_isNull = true;
    QByteArray m_content;
};

} // namespace ldap_impl
