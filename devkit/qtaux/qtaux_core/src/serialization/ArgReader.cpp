#include "serialization/ArgReader.h"

ArgReader::ArgReader(const ArgList* args)
    : m_args(args)
{
}

ArgReader::ArgReader(const QByteArray& bytes)
    : m_args(&m_ownedArgs)
{
    if (!ArgList::fromByteArray(bytes, &m_ownedArgs))
        m_errorText = QStringLiteral("Cannot create ArgList from QByteArray");
}

bool ArgReader::hasNext() const
{
    return m_args && m_nextIndex >= 0 && m_nextIndex < m_args->size() && !hasError();
}

qint32 ArgReader::itemCount() const
{
    return m_args ? qint32(m_args->size()) : 0;
}

template <typename T> T ArgReader::read(const char* typeText, T defaultValue)
{
    if (hasError())
        return defaultValue;
    T value = defaultValue;
    if (m_args && m_args->get(m_nextIndex, &value)) {
        ++m_nextIndex;
        return value;
    }
    m_errorText = QStringLiteral("Cannot read ") + QLatin1StringView(typeText) + QStringLiteral(" by index ")
        + QString::number(m_nextIndex);
    return defaultValue;
}

bool ArgReader::readBool()
{
    return read<bool>("bool", false);
}
qint8 ArgReader::readInt8()
{
    return read<qint8>("qint8", 0);
}
qint16 ArgReader::readInt16()
{
    return read<qint16>("qint16", 0);
}
quint16 ArgReader::readUInt16()
{
    return read<quint16>("quint16", 0);
}
qint32 ArgReader::readInt32()
{
    return read<qint32>("qint32", 0);
}
quint32 ArgReader::readUInt32()
{
    return read<quint32>("quint32", 0);
}
qint64 ArgReader::readInt64()
{
    return read<qint64>("qint64", 0);
}
QByteArray ArgReader::readByteArray()
{
    return read<QByteArray>("QByteArray", QByteArray());
}
QString ArgReader::readString()
{
    return read<QString>("QString", QString());
}
QList<qint16> ArgReader::readInt16List()
{
    return read<QList<qint16>>("QList<qint16>", {});
}
QList<qint64> ArgReader::readInt64List()
{
    return read<QList<qint64>>("QList<qint64>", {});
}
QSize ArgReader::readSize()
{
    return read<QSize>("QSize", QSize());
}

QString ArgReader::toString() const
{
    return QStringLiteral("ArgReader[m_args=") + (m_args ? m_args->toString() : QStringLiteral("nullptr"))
        + QStringLiteral(", m_nextIndex=") + QString::number(m_nextIndex) + QStringLiteral(", m_errorText=")
        + m_errorText + QLatin1Char(']');
}
