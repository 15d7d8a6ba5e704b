/*
 * Keeps one next-id counter per entity type in ID_COUNTER and mirrors it in m_nextIds after the
 * first use. The first call for a type reads or creates its row, and later calls only write the
 * new value. The map changes only after the row write has run.
 */
#include "impl/IdCounter.h"

#include "impl/StatementCache.h"
#include "sqlite/SQLiteDatabase.h"
#include "sqlite/SQLiteStatementWrapper.h"

namespace storage_impl {

namespace {
constexpr char kCreateTable[]
    = "CREATE TABLE IF NOT EXISTS ID_COUNTER (ENTITY_TYPE INTEGER PRIMARY KEY, NEXT_ENTITY_ID INTEGER)";
constexpr char kSelectNext[] = "SELECT NEXT_ENTITY_ID FROM ID_COUNTER WHERE ENTITY_TYPE = ?";
constexpr char kUpdateNext[] = "UPDATE ID_COUNTER SET NEXT_ENTITY_ID = ? WHERE ENTITY_TYPE = ?";
constexpr char kInsert[] = "INSERT INTO ID_COUNTER VALUES (?, ?)";
} // namespace

IdCounter::IdCounter(StatementCache* statementCache)
    : m_statementCache(statementCache)
{
    m_statementCache->database()->exec(kCreateTable);
}

qint64 IdCounter::nextId(EntityType type)
{
    // The enum's code is both the row key and the map key.
    const qint32 code = qint32(type);
    // Cached path: the map already holds the next id, so only the row is advanced.
    const auto known = m_nextIds.find(code);
    if (known != m_nextIds.end()) {
        const qint64 result = known->second;
        SQLiteStatementWrapper update(m_statementCache->statement(kUpdateNext));
        update.bind(qint64(result + 1)).bind(code);
        update.exec();
        // Only once the row holds it: a failed update hands the id out again.
        known->second = result + 1;
        return result;
    }
    qint64 result = 0;
    bool found = false;
    {
        // Scoped so the select wrapper is destroyed before the update or insert runs.
        SQLiteStatementWrapper select(m_statementCache->statement(kSelectNext));
        select.bind(code);
        if (select.nextRow()) {
            result = select.readInt64();
            found = true;
        }
    }
    // If the row is found, its value is handed out and value + 1 is stored.
    if (found) {
        SQLiteStatementWrapper update(m_statementCache->statement(kUpdateNext));
        update.bind(qint64(result + 1)).bind(code);
        update.exec();
    } else {
        // If there is no row yet, ids start at 1, so the row is created holding 2. For example,
        // the first Attachment call inserts (5, 2) and returns 1, and the next call returns 2 and
        // stores 3.
        SQLiteStatementWrapper insert(m_statementCache->statement(kInsert));
        insert.bind(code).bind(qint64(2));
        insert.exec();
        result = 1;
    }
    // Cached only after the write above has run, as in the update path.
    m_nextIds[code] = result + 1;
    return result;
}

} // namespace storage_impl
