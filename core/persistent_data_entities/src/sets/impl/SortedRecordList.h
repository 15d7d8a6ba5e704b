#pragma once

#include "sets/FlatSet.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace persistent_data_entities_impl {

// The one design behind every sorted entity set: a list of records in strictly
// ascending key order, so that each key occurs once. `KeyOf` is a type with a
// static `key(const Record&)` whose result orders with < and ==.
//
// Records are not checked: a null record has a key like any other. The list is
// implicitly shared, so copying a set copies no records until one side changes.
template <typename Record, typename KeyOf> class SortedRecordList
{
public:
    using Key = decltype(KeyOf::key(std::declval<const Record&>()));
    using const_iterator = typename QList<Record>::const_iterator;

    SortedRecordList() = default;

    // Sorts a copy with an unstable sort and keeps the first record of each
    // run of equal keys; which of several records with one key survives is
    // deliberately left open.
    explicit SortedRecordList(const QList<Record>& records)
        : m_records(records)
    {
        std::sort(m_records.begin(), m_records.end(),
            [](const Record& a, const Record& b) { return KeyOf::key(a) < KeyOf::key(b); });
        const auto newEnd = std::unique(m_records.begin(), m_records.end(),
            [](const Record& a, const Record& b) { return KeyOf::key(a) == KeyOf::key(b); });
        m_records.erase(newEnd, m_records.end());
    }

    // Adds the record, or replaces the whole record of the same key. Rows that
    // arrive in ascending key order take the append path with one comparison.
    void insertOrUpdate(const Record& record)
    {
        const Key key = KeyOf::key(record);
        if (m_records.isEmpty() || KeyOf::key(m_records.constLast()) < key) {
            m_records.append(record);
            return;
        }
        if (KeyOf::key(m_records.constLast()) == key) {
            m_records.last() = record;
            return;
        }
        const qsizetype index = lowerBound(key);
        if (KeyOf::key(m_records.at(index)) == key)
            m_records[index] = record;
        else
            m_records.insert(index, record);
    }

    // The index of the record with the key, or -1.
    qsizetype indexOf(const Key& key) const
    {
        const qsizetype index = lowerBound(key);
        if (index < m_records.size() && KeyOf::key(m_records.at(index)) == key)
            return index;
        return -1;
    }

    // A copy of the record with the key, or the default-constructed (null) record.
    Record value(const Key& key) const
    {
        const qsizetype index = indexOf(key);
        return index < 0 ? Record() : m_records.at(index);
    }

    // Erases the record with the key; nothing happens when there is none.
    void remove(const Key& key)
    {
        const qsizetype index = indexOf(key);
        if (index >= 0)
            m_records.removeAt(index);
    }

    // The ids picked by `idOf` from every record, in record order, as a set.
    template <typename IdOf> FlatSet<qint64> ids(IdOf idOf) const
    {
        FlatSet<qint64> result;
        for (const Record& record : m_records)
            result.insert(idOf(record));
        return result;
    }

    qsizetype size() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }
    const QList<Record>& records() const { return m_records; }
    const_iterator begin() const { return m_records.cbegin(); }
    const_iterator end() const { return m_records.cend(); }

private:
    qsizetype lowerBound(const Key& key) const
    {
        const auto it = std::lower_bound(m_records.cbegin(), m_records.cend(), key,
            [](const Record& record, const Key& k) { return KeyOf::key(record) < k; });
        return it - m_records.cbegin();
    }

    QList<Record> m_records;
};

} // namespace persistent_data_entities_impl
