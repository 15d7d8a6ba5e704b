#include "serialization/ByteArrayReader.h"

#include <QtEndian>

ByteArrayReader::ByteArrayReader(const QByteArray* array)
    : m_array(array)
{
}

qint64 ByteArrayReader::bytesAvailable() const
{
    const qint64 left = m_array->size() - m_position;
    return left > 0 ? left : 0;
}

bool ByteArrayReader::read(qint16* value)
{
    if (bytesAvailable() < 2)
        return false;
    *value = qFromLittleEndian<qint16>(m_array->constData() + m_position);
    m_position += 2;
    return true;
}

bool ByteArrayReader::read(qint64* value)
{
    if (bytesAvailable() < 8)
        return false;
    *value = qFromLittleEndian<qint64>(m_array->constData() + m_position);
    m_position += 8;
    return true;
}

quint16 ByteArrayReader::readUInt16()
{
    qint16 value = 0;
    return read(&value) ? quint16(value) : 0;
}

qint64 ByteArrayReader::readInt64()
{
    qint64 value = 0;
    return read(&value) ? value : 0;
}

QByteArray ByteArrayReader::readAll()
{
    const qint64 left = bytesAvailable();
    if (left == 0)
        return QByteArray();
    const QByteArray rest = m_array->mid(m_position, left);
    m_position = m_array->size();
    return rest;
}
