#pragma once

#include <QtGlobal>

namespace storage_impl {

class StatementCache;

// The one-byte codes of the id counters; each type draws from its own row.
enum class EntityType : qint8 {
    User = 1,
    Room = 2,
    TextMessage = 3,
    Attachment = 5,
    LocalDataItem = 6,
};

// Hands out ids from 1 per entity type, never reused, from table ID_COUNTER.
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
};

} // namespace storage_impl
