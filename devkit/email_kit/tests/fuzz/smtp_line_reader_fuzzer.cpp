// Feeds arbitrary server bytes, in pieces of varying size, to the SMTP reply
// line reader as a connection would, and checks what it announces.
#include "impl/SmtpLineReader.h"

#include "FuzzQuiet.h"

#include <QBuffer>

#include <cstdlib>

using email_kit_impl::SmtpLine;
using email_kit_impl::SmtpLineReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    if (size == 0) {
        return 0;
    }
    // The first byte picks the piece size, so that lines are cut across
    // reads in every way. With its two high bits set, a line whose length lies
    // around the longest the reader buffers follows the input.
    const bool longLine = (data[0] & 0xc0) == 0xc0;
    QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (longLine) {
        input += QByteArray(SmtpLineReader::MaxLineLength - 4 + (data[0] & 0x07), 'x') + "\r\n250 after\r\n";
    }
    // At most a few hundred pieces: every piece rescans what waits unread.
    const qsizetype pieceSize = qMax<qsizetype>(1 + data[0] % 64, input.size() / 256);

    QBuffer device;
    device.open(QIODevice::ReadOnly);
    SmtpLineReader reader(&device, nullptr);
    int overflows = 0;
    bool lineAfterOverflow = false;
    QObject::connect(&reader, &SmtpLineReader::overflow, [&] { ++overflows; });
    QObject::connect(&reader, &SmtpLineReader::ready, [&](const SmtpLine& line) {
        if (overflows > 0) {
            lineAfterOverflow = true;
        }
        if (!line.isValid() || line.code() < 200 || line.code() > 599
            || line.keyword().size() + line.text().size() > SmtpLineReader::MaxLineLength) {
            std::abort();
        }
        if (!line.isLast() && line.keyword().isEmpty()) {
            std::abort();
        }
    });
    for (qsizetype at = 0; at < input.size(); at += pieceSize) {
        device.buffer().append(input.mid(at, pieceSize));
        reader.onDeviceReadyRead();
        // Never more than one line's worth waits for its end.
        if (overflows == 0 && !device.canReadLine()
            && device.bytesAvailable() >= SmtpLineReader::MaxLineLength) {
            std::abort();
        }
    }
    if (overflows > 1 || lineAfterOverflow) {
        std::abort();
    }

    // The line parser alone, on the raw input as one line.
    SmtpLine line;
    if (SmtpLineReader::parseLine(input, &line) && (line.code() < 200 || line.code() > 599)) {
        std::abort();
    }
    return 0;
}
