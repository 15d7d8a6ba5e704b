#include "serialization/ArgMap.h"

#include <algorithm>

namespace {
template <typename Entry> auto lowerBound(const QList<Entry>& entries, qint16 key)
{
    return std::lower_bound(
        entries.cbegin(), entries.cend(), key, [](const Entry& entry, qint16 k) { return entry.key < k; });
}
} // namespace

void ArgMap::put(qint16 key, ArgList&& value)
{
    if (m_entries.isEmpty() || m_entries.constLast().key < key) {
        m_entries.append(Entry { key, std::move(value) });
        return;
    }
    const auto it = lowerBound(m_entries, key);
    const qsizetype index = it - m_entries.cbegin();
    if (it != m_entries.cend() && it->key == key)
        m_entries[index].value = std::move(value);
    else
        m_entries.insert(index, Entry { key, std::move(value) });
}

const ArgList* ArgMap::find(qint16 key) const
{
    const auto it = lowerBound(m_entries, key);
    return it != m_entries.cend() && it->key == key ? &it->value : nullptr;
}

QList<qint16> ArgMap::keys() const
{
    QList<qint16> result;
    result.reserve(m_entries.size());
    for (const Entry& entry : m_entries)
        result.append(entry.key);
    return result;
}

template <typename T> void ArgMap::insertValue(qint16 key, const T& value)
{
    ArgList item;
    item.append(value);
    put(key, std::move(item));
}

template <typename T> T ArgMap::valueOf(qint16 key, const T& defaultValue) const
{
    const ArgList* item = find(key);
    if (item == nullptr)
        return defaultValue;
    T value = defaultValue;
    return item->get(0, &value) ? value : defaultValue;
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
    for (const Entry& entry : m_entries)
        bytes += 3 + 5 + entry.value.toByteArray().size();
    ArgList list;
    list.reserve(m_entries.size() * 2, bytes);
    for (const Entry& entry : m_entries) {
        list.append(entry.key);
        list.append(entry.value.toByteArray());
    }
    return list.toByteArray();
}

bool ArgMap::fromByteArray(const QByteArray& bytes, ArgMap* target)
{
    ArgList pairs;
    if (!ArgList::fromByteArray(bytes, &pairs) || pairs.size() % 2 != 0)
        return false;
    ArgMap map;
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        qint16 key = 0;
        QByteArray valueBytes;
        ArgList value;
        if (!pairs.get(i, &key) || !pairs.get(i + 1, &valueBytes)
            || !ArgList::fromByteArray(valueBytes, &value) || value.size() != 1)
            return false;
        map.put(key, std::move(value));
    }
    *target = std::move(map);
    return true;
}
