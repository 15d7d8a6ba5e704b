#pragma once

#include <QString>

// An inclusive range of entity ids, named by the client when it asks for the
// last-modified times of one stretch of a room's entities.
class EntityIdRange
{
public:
    // The null range.
    EntityIdRange() = default;
    EntityIdRange(qint64 first, qint64 last);

    bool isNull() const { return m_isNull; }
    qint64 first() const { return m_first; }
    qint64 last() const { return m_last; }

    // first <= id <= last. The null flag is not consulted: the null range
    // 0..0 contains 0, and callers that care test isNull first.
    bool contains(qint64 id) const { return m_first <= id && id <= m_last; }

    // EntityIdRange[10..20], or EntityIdRange[Null].
    QString toString() const;

    friend bool operator==(const EntityIdRange&, const EntityIdRange&) = default;

private:
    bool m_isNull = true;
    qint64 m_first = 0;
    qint64 m_last = 0;
};
