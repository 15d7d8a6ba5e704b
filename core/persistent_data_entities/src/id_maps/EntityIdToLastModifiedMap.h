#pragma once

#include "id_maps/EntityIdRange.h"
#include "id_maps/EntityPage.h"
#include "sets/FlatSet.h"

#include <QList>
#include <QMap>
#include <QString>

// The last-modified time (UTC milliseconds) of each entity id of one room,
// ascending by id. Clients find what changed by comparing the checksums of
// its pages with those of their own copy.
class EntityIdToLastModifiedMap
{
public:
    EntityIdToLastModifiedMap() = default;
    explicit EntityIdToLastModifiedMap(const QMap<qint64, qint64>& entityIdToLastModifiedUtcMillis);

    // Sets the time of one id, replacing an earlier one.
    void insert(qint64 entityId, qint64 lastModifiedUtcMillis);
    // Removes the id; false when it was not there.
    bool remove(qint64 entityId);
    bool contains(qint64 entityId) const { return m_map.contains(entityId); }
    // The time of the id, or `defaultValue` when the map has no such id.
    qint64 lastModifiedUtcMillis(qint64 entityId, qint64 defaultValue = 0) const;

    qsizetype size() const { return m_map.size(); }
    bool isEmpty() const { return m_map.isEmpty(); }
    const QMap<qint64, qint64>& toMap() const { return m_map; }

    // The ids of the map, ascending.
    FlatSet<qint64> entityIds() const;

    // Cuts the entries, ascending by id, into pages of `pageSize` entries (the
    // last page may be shorter; a size of 1 or less gives one entry per page)
    // and gives each page the SHA-1 of its entries, each fed as the 8-byte id
    // and the 8-byte time, both little-endian. An empty map gives no pages.
    QList<EntityPage> toEntityPages(qint64 pageSize) const;

    // The entries whose id lies in the range, both ends included; empty when
    // the range runs backwards. The range's null flag is not consulted.
    EntityIdToLastModifiedMap subMap(const EntityIdRange& range) const;

    // EntityIdToLastModifiedMap[5:1700, 9:1800].
    QString toString() const;

    friend bool operator==(const EntityIdToLastModifiedMap& a, const EntityIdToLastModifiedMap& b)
    {
        return a.m_map == b.m_map;
    }

private:
    QMap<qint64, qint64> m_map;
};
