/*
 * Keeps each entity id's last-modified time in a QMap, which keeps the ids ascending, so
 * entityIds, toEntityPages, subMap and toString all see entries in id order. toEntityPages walks
 * the map once, hashing each page's entries; subMap copies one id stretch into a new map.
 */
#include "id_maps/EntityIdToLastModifiedMap.h"

#include <QCryptographicHash>
#include <QtEndian>

EntityIdToLastModifiedMap::EntityIdToLastModifiedMap(
    const QMap<qint64, qint64>& entityIdToLastModifiedUtcMillis)
    : m_map(entityIdToLastModifiedUtcMillis)
{
}

void EntityIdToLastModifiedMap::insert(qint64 entityId, qint64 lastModifiedUtcMillis)
{
    m_map.insert(entityId, lastModifiedUtcMillis);
}

bool EntityIdToLastModifiedMap::remove(qint64 entityId)
{
    return m_map.remove(entityId) > 0;
}

qint64 EntityIdToLastModifiedMap::lastModifiedUtcMillis(qint64 entityId, qint64 defaultValue) const
{
    return m_map.value(entityId, defaultValue);
}

FlatSet<qint64> EntityIdToLastModifiedMap::entityIds() const
{
    // QMap keys come back ascending, so the set is built from an already sorted list.
    return FlatSet<qint64>(m_map.keys());
}

QList<EntityPage> EntityIdToLastModifiedMap::toEntityPages(qint64 pageSize) const
{
    QList<EntityPage> pages;
    auto it = m_map.cbegin();
    const auto end = m_map.cend();
    while (it != end) {
        QCryptographicHash sha1(QCryptographicHash::Sha1);
        const qint64 firstEntityId = it.key();
        qint64 lastEntityId = firstEntityId;
        qint64 entriesInPage = 0;
        // The do-while takes at least one entry before testing pageSize, which is why a pageSize
        // of 0 or less still moves forward one entry per page.
        do {
            // A fixed 16-byte little-endian record keeps the digest the same on any host byte
            // order.
            char entry[16];
            qToLittleEndian<qint64>(it.key(), entry);
            qToLittleEndian<qint64>(it.value(), entry + 8);
            sha1.addData(QByteArrayView(entry, sizeof(entry)));
            lastEntityId = it.key();
            ++entriesInPage;
            ++it;
        } while (it != end && entriesInPage < pageSize);
        pages.append(EntityPage(firstEntityId, lastEntityId, sha1.result()));
    }
    return pages;
}

EntityIdToLastModifiedMap EntityIdToLastModifiedMap::subMap(const EntityIdRange& range) const
{
    EntityIdToLastModifiedMap result;
    if (range.first() > range.last())
        return result;
    // lowerBound starts at the first id not below range.first(); the loop stops at the first id
    // past range.last().
    for (auto it = m_map.lowerBound(range.first()); it != m_map.cend() && it.key() <= range.last(); ++it)
        result.m_map.insert(result.m_map.cend(), it.key(), it.value());
    return result;
}

QString EntityIdToLastModifiedMap::toString() const
{
    QString text = QStringLiteral("EntityIdToLastModifiedMap[");
    bool first = true;
    for (auto it = m_map.cbegin(); it != m_map.cend(); ++it) {
        if (!first)
            text += QStringLiteral(", ");
        first = false;
        text += QString::number(it.key()) + ':' + QString::number(it.value());
    }
    text += ']';
    return text;
}
