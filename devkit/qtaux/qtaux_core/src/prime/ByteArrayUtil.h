#pragma once

#include <QByteArray>
#include <QtEndian>

// Raw little-endian appenders (no tag, no length) and hexadecimal decoding.
class ByteArrayUtil
{
public:
    static void appendInt8(QByteArray& a, qint8 v);
    static void appendUInt16(QByteArray& a, quint16 v);
    static void appendInt64(QByteArray& a, qint64 v);
    // Any integer type, least significant byte first. Inline, as the byte
    // formats append every fixed-size field through it.
    template <typename T> static void appendLittleEndian(QByteArray& a, T v)
    {
        char bytes[sizeof(T)];
        qToLittleEndian(v, bytes);
        a.append(bytes, sizeof(T));
    }

    // The value of one hexadecimal digit (either case), -1 for any other
    // character.
    static int hexDigitValue(char c);
    // Decodes pairs of hexadecimal digits (either case) into *out. An odd
    // length or a pair that is not two hexadecimal digits logs
    // "Wrong hexEncoded arg:" with the input at critical level and returns
    // false, leaving *out untouched. An empty input gives an empty array.
    static bool fromHex(const QByteArray& hexEncoded, QByteArray* out);
    // The same without the log line, for input that must never reach a log
    // (credentials such as session ids and access tokens).
    static bool fromHexQuietly(const QByteArray& hexEncoded, QByteArray* out);
};
