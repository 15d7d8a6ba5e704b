#pragma once

#include <QByteArray>

// "01 FE ff" -> bytes; spaces are skipped.
inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Bytes -> "01 fe ff", for readable failure messages.
inline QByteArray toHex(const QByteArray& bytes)
{
    return bytes.toHex(' ');
}
