#pragma once

#include <QtGlobal>

#include <unordered_map>

namespace storage_impl {

class StatementCache;

// The one-byte codes of the id counters; each type draws from its own row.
enum class EntityType : qint8
{
    User = 1,
    Room = 2,
    TextMessage = 3,
    Attachment = 5,
    LocalDataItem = 6,
};

// Hands out ids from 1 per entity type, never reused, from table ID_COUNTER.
// A type's row is read once; after that each id costs one update of the row
// and no read, the next value being known here. Nothing else writes the
// table while the counter exists.
class IdCounter
{
public:
    // Creates the table when missing. Throws DataLayerException.
    explicit IdCounter(StatementCache* statementCache);

    // The next id of the type; the counter moves inside the turn's
    // transaction. Throws DataLayerException.
    qint64 nextId(EntityType type);

private:
    StatementCache* m_statementCache = nullptr;
    // Per type code: the id the next call hands out, once the row was read.
    std::unordered_map<qint32, qint64> m_nextIds;
};

} // namespace storage_impl
