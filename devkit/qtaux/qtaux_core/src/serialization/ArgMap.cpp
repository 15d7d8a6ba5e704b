#include "serialization/ArgMap.h"

template <typename T> void ArgMap::insertValue(qint16 key, const T& value)
{
    ArgList item;
    item.append(value);
    m_map.insert(key, item);
}

template <typename T> T ArgMap::valueOf(qint16 key, const T& defaultValue) const
{
    const auto it = m_map.constFind(key);
    if (it == m_map.constEnd())
        return defaultValue;
    T value = defaultValue;
    return it->get(0, &value) ? value : defaultValue;
}

void ArgMap::insert(qint16 key, bool value)
{
    insertValue(key, value);
}
void ArgMap::insert(qint16 key, qint8 value)
{
    insertValue(key, value);
}
void ArgMap::insert(qint16 key, qint32 value)
{
    insertValue(key, value);
}
void ArgMap::insert(qint16 key, qint64 value)
{
    insertValue(key, value);
}
void ArgMap::insert(qint16 key, const QByteArray& value)
{
    insertValue(key, value);
}
void ArgMap::insert(qint16 key, const QString& value)
{
    insertValue(key, value);
}
void ArgMap::insert(qint16 key, const QStringList& value)
{
    insertValue(key, value);
}
void ArgMap::insert(qint16 key, const QList<qint64>& value)
{
    insertValue(key, value);
}

bool ArgMap::value(qint16 key, bool defaultValue) const
{
    return valueOf(key, defaultValue);
}
qint8 ArgMap::value(qint16 key, qint8 defaultValue) const
{
    return valueOf(key, defaultValue);
}
qint32 ArgMap::value(qint16 key, qint32 defaultValue) const
{
    return valueOf(key, defaultValue);
}
qint64 ArgMap::value(qint16 key, qint64 defaultValue) const
{
    return valueOf(key, defaultValue);
}
QByteArray ArgMap::value(qint16 key, const QByteArray& defaultValue) const
{
    return valueOf(key, defaultValue);
}
QString ArgMap::value(qint16 key, const QString& defaultValue) const
{
    return valueOf(key, defaultValue);
}
QStringList ArgMap::value(qint16 key, const QStringList& defaultValue) const
{
    return valueOf(key, defaultValue);
}
QList<qint64> ArgMap::value(qint16 key, const QList<qint64>& defaultValue) const
{
    return valueOf(key, defaultValue);
}

QByteArray ArgMap::toByteArray() const
{
    // Each pair is an Int16 item (tag and 2 bytes) and a ByteArray item (tag,
    // 4-byte length and the value's bytes).
    qsizetype bytes = 0;
    for (auto it = m_map.constBegin(); it != m_map.constEnd(); ++it)
        bytes += 3 + 5 + it.value().toByteArray().size();
    ArgList list;
    list.reserve(m_map.size() * 2, bytes);
    for (auto it = m_map.constBegin(); it != m_map.constEnd(); ++it) {
        list.append(it.key());
        list.append(it.value().toByteArray());
    }
    return list.toByteArray();
}

bool ArgMap::fromByteArray(const QByteArray& bytes, ArgMap* target)
{
    ArgList pairs;
    if (!ArgList::fromByteArray(bytes, &pairs) || pairs.size() % 2 != 0)
        return false;
    QMap<qint16, ArgList> map;
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        qint16 key = 0;
        QByteArray valueBytes;
        ArgList value;
        if (!pairs.get(i, &key) || !pairs.get(i + 1, &valueBytes)
            || !ArgList::fromByteArray(valueBytes, &value) || value.size() != 1)
            return false;
        map.insert(key, value);
    }
    target->m_map = std::move(map);
    return true;
}
