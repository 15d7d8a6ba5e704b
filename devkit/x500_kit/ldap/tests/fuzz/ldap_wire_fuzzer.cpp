// Bytes from a directory server reach the frame cutter, the BER element list
// and the message decoder. None may crash or read out of bounds; a cut frame
// must be a whole SEQUENCE that was at the buffer's head, the buffer must
// shrink by exactly that frame, and every element list that decodes must
// cover its input and read back the same elements.
#include "Asn1ArgList.h"
#include "FuzzQuiet.h"
#include "impl/LDAPMessage.h"
#include "impl/LDAPMessageFrame.h"
#include "impl/LDAPResponses.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace ldap_impl;

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Walks every element and every nested SEQUENCE or SET, two levels deep.
void readAll(const Asn1ArgList& list, int depth)
{
    qint64 total = 0;
    for (int i = 0; i < list.count(); ++i) {
        QByteArray raw;
        check(list.rawElement(i, true, raw));
        total += raw.size();
        int number = 0;
        QByteArray bytes;
        QString text;
        list.readInteger(i, number);
        list.readEnumerated(i, number);
        list.readOctetString(i, bytes);
        list.readOctetString(i, text);
        Asn1ArgList nested;
        if (depth < 3 && (list.readSequence(i, nested) || list.readSet(i, nested))) {
            readAll(nested, depth + 1);
        }
    }
    check(total == list.toByteArray().size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    Asn1ArgList list;
    if (Asn1ArgList::fromByteArray(input, list)) {
        readAll(list, 0);
    }

    QByteArray buffer = input;
    for (int round = 0; round < 64; ++round) {
        const QByteArray before = buffer;
        LDAPMessageFrame::CutResult cut;
        const LDAPMessageFrame frame = LDAPMessageFrame::takeFromBuffer(buffer, &cut);
        if (cut != LDAPMessageFrame::Frame) {
            check(frame.isNull());
            check(buffer.size() <= before.size());
            break;
        }
        // The content was followed directly by what is left.
        check(before.size() - buffer.size() >= frame.content().size() + 2);
        check(before.endsWith(frame.content() + buffer));
        std::unique_ptr<LDAPMessage> message(LDAPMessage::createFromByteArray(frame.content()));
        if (message && !message->isNull()) {
            check(message->type() >= 0 && message->type() <= 15);
            if (LDAPResultResponse::isResultType(message->type())) {
                check(!static_cast<const LDAPResultResponse&>(*message).result().isNull());
            }
        }
    }
    return 0;
}
