/*
 * Holds the byte helpers: fixed-size appenders that write least significant byte first through
 * appendLittleEndian, and a strict hex decoder. fromHex wraps fromHexQuietly and only adds the log
 * line on failure.
 */
#include "prime/ByteArrayUtil.h"

#include <QDebug>

void ByteArrayUtil::appendInt8(QByteArray& a, qint8 v)
{
    // Keeps the two's complement byte, so -1 becomes 0xff.
    a.append(char(v));
}

void ByteArrayUtil::appendUInt16(QByteArray& a, quint16 v)
{
    appendLittleEndian(a, v);
}

void ByteArrayUtil::appendInt64(QByteArray& a, qint64 v)
{
    appendLittleEndian(a, v);
}

bool ByteArrayUtil::fromHex(const QByteArray& hexEncoded, QByteArray* out)
{
    if (!fromHexQuietly(hexEncoded, out)) {
        qCritical() << "Wrong hexEncoded arg:" << QString::fromUtf8(hexEncoded);
        return false;
    }
    return true;
}

bool ByteArrayUtil::fromHexQuietly(const QByteArray& hexEncoded, QByteArray* out)
{
    // Digits only: a general number parser would also take a blank or a sign
    // inside a pair (" f", "+f"), giving one id several spellings.
    if (hexEncoded.size() % 2 != 0) {
        return false;
    }
    // Left uninitialized because every byte is written before the copy to *out, and a failure
    // discards the buffer.
    QByteArray bytes(hexEncoded.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = ByteArrayUtil::hexDigitValue(hexEncoded[2 * i]);
        const int low = ByteArrayUtil::hexDigitValue(hexEncoded[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // For example, the pair "3F" gives 3 * 16 + 15 = 63.
        bytes[i] = char(high * 16 + low);
    }
    *out = bytes;
    // *out is assigned only after every pair has decoded, so a bad pair late in the input leaves
    // it unchanged.
    return true;
}

int ByteArrayUtil::hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
