// Putting messages on the stream and cutting them back out of a receive
// buffer that fills in arbitrary pieces.
#include "LogCapture.h"
#include "QtPrinters.h"
#include "impl/LDAPMessageFrame.h"
#include "impl/LDAPRequests.h"

#include <gtest/gtest.h>

using namespace ldap_impl;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// A whole frame whose content is one OCTET STRING of `fillSize` octets.
QByteArray frameOf(qsizetype fillSize, char fill)
{
    // The content is tag 04, the fill's length, then the fill, and the outer 30 header wraps that;
    // for example, fillSize 40 gives 04 28 plus 40 octets, which is 42, and then 30 2a in front,
    // 44 octets in all.
    const QByteArray content
        = QByteArray(1, 0x04) + Asn1Length(quint32(fillSize)).toByteArray() + QByteArray(fillSize, fill);
    return QByteArray(1, 0x30) + Asn1Length(quint32(content.size())).toByteArray() + content;
}

TEST(LdapMessageFrame, WritesTheSequenceHeader)
{
    // Delete requests: content = 02 01 01, 4A, the DN's length, the DN.
    const struct
    {
        // Number of 'a' characters in the deleted DN.
        int dnSize;
        // Hex of the frame's SEQUENCE tag and length alone; the test appends the request's own
        // bytes after it.
        const char* header;
    } cases[] = { { 0, "3005" }, { 122, "307f" }, { 123, "308180" }, { 194, "3081c8" }, { 293, "3082012c" },
        { 69991, "308400011170" } };
    // Content length is 3 + 1 + the DN's length octets + dnSize. For 122 that is 127, 7f in short
    // form; 123 gives 128, which needs 81 80; 194 gives 3+1+2+194 = 200, 81 c8; 293 gives 300, 82
    // 01 2c. 69991 comes to 70000 only if the DN length takes five octets, so lengths above 65535
    // are written as 84 with four octets.
    for (const auto& c : cases) {
        const LDAPMessageDeleteRequest request(1, QString(c.dnSize, 'a'));
        const QByteArray frame = LDAPMessageFrame(request).toByteArray();
        EXPECT_EQ(frame, hex(c.header) + request.toByteArray()) << c.dnSize;
    }
    // A default frame writes nothing, not even a header.
    EXPECT_TRUE(LDAPMessageFrame().toByteArray().isEmpty());
}

TEST(LdapMessageFrame, CutsWholeMessagesFromTheHead)
{
    // Message id 1 with a 05 00 operation, 7 octets in all; b is 8 octets and carries the octet
    // "b".
    const QByteArray a = hex("3005 020101 0500");
    const QByteArray b = hex("3006 020102 0401") + "b";
    // 83 01 11 70 states 70000 content octets in three length octets: a form the writer does not
    // use but the reader must accept.
    const QByteArray big = hex("30830111 70") + QByteArray(70000, 'p'); // 70 KB, three-octet length
    // 1024 and 1025 straddle the limit on how much junk without a 0x30 is kept while waiting.
    const QByteArray junk1024(1024, 'j');
    const QByteArray junk1025(1025, 'j');

    const struct
    {
        const char* name;
        QByteArray buffer;
        // Each expected content lacks the tag and length octets, hence a.mid(2) and big.mid(5).
        QList<QByteArray> contents; // cut one after the other
        // What the buffer should still hold after the last call.
        QByteArray left;
        // Result of the final call, the one that ended the loop.
        LDAPMessageFrame::CutResult last;
    } cases[] = {
        { "empty", QByteArray(), {}, QByteArray(), LDAPMessageFrame::NoFrame },
        { "three stray bytes, then a message", hex("010203") + a, { a.mid(2) }, QByteArray(),
            LDAPMessageFrame::NoFrame },
        { "two messages, one per cut", a + b, { a.mid(2), b.mid(2) }, QByteArray(),
            LDAPMessageFrame::NoFrame },
        { "a message and half of another", a + b.left(4), { a.mid(2) }, b.left(4),
            LDAPMessageFrame::NoFrame },
        { "only a header", hex("3005"), {}, hex("3005"), LDAPMessageFrame::NoFrame },
        { "a lone 0x30", hex("30"), {}, hex("30"), LDAPMessageFrame::NoFrame },
        { "truncated long length", hex("3083 0111"), {}, hex("30830111"), LDAPMessageFrame::NoFrame },
        { "70 KB with an 0x83 length", big + a, { big.mid(5), a.mid(2) }, QByteArray(),
            LDAPMessageFrame::NoFrame },
        { "four-octet length of a small message", hex("3084 00000005 020101 0500"), { a.mid(2) },
            QByteArray(), LDAPMessageFrame::NoFrame },
        { "1024 bytes without 0x30 are kept", junk1024, {}, junk1024, LDAPMessageFrame::NoFrame },
        { "1025 bytes without 0x30 are cleared", junk1025, {}, QByteArray(), LDAPMessageFrame::NoFrame },
        { "junk before 0x30 is dropped even when long", junk1025 + hex("3005"), {}, hex("3005"),
            LDAPMessageFrame::NoFrame },
        { "indefinite length", hex("3080 020101 0000"), {}, hex("3080 020101 0000"),
            LDAPMessageFrame::Malformed },
        { "five length octets", hex("3085 0000000005 020101 0500"), {}, hex("3085 0000000005 020101 0500"),
            LDAPMessageFrame::Malformed },
        { "16 MiB is accepted but not yet whole", hex("3084 01000000 02"), {}, hex("3084 01000000 02"),
            LDAPMessageFrame::NoFrame },
        { "over 16 MiB", hex("3084 01000001 02"), {}, hex("3084 01000001 02"), LDAPMessageFrame::TooLarge },
        { "a good message before an oversized one", a + hex("3084 7fffffff"), { a.mid(2) },
            hex("3084 7fffffff"), LDAPMessageFrame::TooLarge },
    };
    for (const auto& c : cases) {
        LogCapture log;
        QByteArray buffer = c.buffer;
        QList<QByteArray> contents;
        // Each call overwrites this, so after the loop it holds the result of the call that
        // stopped it.
        LDAPMessageFrame::CutResult result = LDAPMessageFrame::NoFrame;
        // Ten calls are more than any case needs (at most two frames); the loop ends at the first
        // result other than Frame.
        for (int i = 0; i < 10; ++i) {
            const LDAPMessageFrame frame = LDAPMessageFrame::takeFromBuffer(buffer, &result);
            // Every other result must come with a null frame. NoFrame waits for more bytes, while
            // Malformed and TooLarge leave the buffer exactly as it was, as the expected left
            // shows.
            if (result != LDAPMessageFrame::Frame) {
                EXPECT_TRUE(frame.isNull()) << c.name;
                break;
            }
            ASSERT_FALSE(frame.isNull()) << c.name;
            contents.append(frame.content());
        }
        EXPECT_EQ(contents, c.contents) << c.name;
        // Cut frames and skipped junk leave the buffer's head, but a partial frame stays in it
        // whole.
        EXPECT_EQ(buffer, c.left) << c.name;
        EXPECT_EQ(result, c.last) << c.name;
    }
}

TEST(LdapMessageFrame, ByteByByteArrivalGivesEachMessageOnce)
{
    // Three messages of the three length forms arrive one byte at a time,
    // with junk in front: each comes out as soon as its last byte is in.
    const QByteArray messages[] = { frameOf(40, 'x'), frameOf(300, 'q'), frameOf(70000, 'z') };
    // Two junk bytes, neither 0x30, that the first cut attempts drop.
    QByteArray stream = hex("ff01");
    for (const QByteArray& m : messages) {
        stream += m;
    }
    QByteArray buffer;
    QList<qsizetype> cutAt;
    QList<QByteArray> contents;
    // One byte goes in per step, followed by one cut attempt without a result pointer.
    for (qsizetype i = 0; i < stream.size(); ++i) {
        buffer.append(stream.at(i));
        const LDAPMessageFrame frame = LDAPMessageFrame::takeFromBuffer(buffer);
        if (!frame.isNull()) {
            // Records how many bytes had been fed when a frame came out.
            cutAt.append(i + 1);
            contents.append(frame.content());
        }
    }
    ASSERT_EQ(contents.size(), 3);
    // Starts at 2 for the junk; each cut point adds a whole message, e.g. 2 + 44 = 46 for the
    // 40-octet fill.
    qsizetype end = 2;
    for (int i = 0; i < 3; ++i) {
        end += messages[i].size();
        EXPECT_EQ(cutAt.at(i), end);
        // endsWith, because the cut content lacks the frame's own header.
        EXPECT_TRUE(messages[i].endsWith(contents.at(i)));
    }
    // Nothing is left over, so no byte was held back or given out twice.
    EXPECT_TRUE(buffer.isEmpty());
}

} // namespace
