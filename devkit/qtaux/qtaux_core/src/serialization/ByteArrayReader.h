#pragma once

#include <QByteArray>

// A read cursor for raw little-endian integers in bytes that are not in
// ArgList form. Does not own the array, which must outlive the reader.
class ByteArrayReader
{
public:
    explicit ByteArrayReader(const QByteArray* array);

    // Bytes left after the position; never negative.
    qint64 bytesAvailable() const;

    // Reads when enough bytes remain and returns true; otherwise returns false
    // and changes nothing.
    bool read(qint16* value);
    bool read(qint64* value);
    // As above, returning the value, or 0 (position unchanged) when too few
    // bytes remain.
    quint16 readUInt16();
    qint64 readInt64();
    // Everything from the position on; the position moves to the end.
    QByteArray readAll();

private:
    const QByteArray* m_array;
    qint64 m_position = 0;
};
