#pragma once

#include <QList>

#include <algorithm>
#include <initializer_list>

// An ascending list of distinct values, searched by binary search. It is the
// id-set type of the entity sets and the discussion chart: small, copied by
// value (the list is implicitly shared) and written out as the plain list.
//
// Filling it in ascending order costs one comparison and an append per value,
// which is how the storage rows and the sorted entity sets feed it.
template <typename T> class FlatSet
{
public:
    using const_iterator = typename QList<T>::const_iterator;

    FlatSet() = default;

    // A copy of the given values, sorted ascending with repeated values dropped.
    explicit FlatSet(const QList<T>& values)
        : m_values(values)
    {
        std::sort(m_values.begin(), m_values.end());
        m_values.erase(std::unique(m_values.begin(), m_values.end()), m_values.end());
    }

    FlatSet(std::initializer_list<T> values)
        : FlatSet(QList<T>(values))
    {
    }

    // Adds the value unless it is present. The check against the last value
    // first keeps ascending fills at one comparison per value.
    void insert(const T& value)
    {
        if (m_values.isEmpty() || m_values.constLast() < value) {
            m_values.append(value);
            return;
        }
        if (m_values.constLast() == value)
            return;
        const qsizetype index = lowerBoundIndex(value);
        if (m_values.at(index) != value)
            m_values.insert(index, value);
    }

    // Removes the value; false when it was not present.
    bool remove(const T& value)
    {
        const qsizetype index = lowerBoundIndex(value);
        if (index >= m_values.size() || m_values.at(index) != value)
            return false;
        m_values.removeAt(index);
        return true;
    }

    // Removes the given values, which must come ascending; values not in the
    // set are skipped. The values kept move towards whichever end of the
    // list is nearer to the removed ones, so removing from near either end
    // of a large set costs about as much as the values removed, not the
    // size of the set.
    void removeAscending(const QList<T>& ascendingValues)
    {
        if (ascendingValues.isEmpty() || m_values.isEmpty())
            return;
        const qsizetype low = lowerBoundIndex(ascendingValues.constFirst());
        const qsizetype high
            = std::upper_bound(m_values.cbegin() + low, m_values.cend(), ascendingValues.constLast())
            - m_values.cbegin();
        if (low >= high)
            return;
        const auto isRemoved = [&ascendingValues](const T& value) {
            return std::binary_search(ascendingValues.cbegin(), ascendingValues.cend(), value);
        };
        T* values = m_values.data();
        if (low <= m_values.size() - high) {
            // Kept values of [low, high) gather at its end, those before
            // `low` follow them, and the freed front is dropped, which a
            // list does without moving anything.
            qsizetype write = high;
            for (qsizetype read = high; read > low;) {
                --read;
                if (!isRemoved(values[read]))
                    values[--write] = values[read];
            }
            const qsizetype removed = write - low;
            if (removed == 0)
                return;
            std::move_backward(values, values + low, values + low + removed);
            m_values.remove(0, removed);
        } else {
            qsizetype write = low;
            for (qsizetype read = low; read < high; ++read) {
                if (!isRemoved(values[read]))
                    values[write++] = values[read];
            }
            if (write < high)
                m_values.remove(write, high - write);
        }
    }

    bool contains(const T& value) const
    {
        const qsizetype index = lowerBoundIndex(value);
        return index < m_values.size() && m_values.at(index) == value;
    }

    qsizetype size() const { return m_values.size(); }
    bool isEmpty() const { return m_values.isEmpty(); }
    void clear() { m_values.clear(); }

    // The values in ascending order.
    const QList<T>& toList() const { return m_values; }

    const_iterator begin() const { return m_values.cbegin(); }
    const_iterator end() const { return m_values.cend(); }

    // Element by element: QList's own comparison hands memcmp a null pointer
    // when one of two empty lists has no storage.
    friend bool operator==(const FlatSet& a, const FlatSet& b)
    {
        return a.m_values.size() == b.m_values.size()
            && std::equal(a.m_values.cbegin(), a.m_values.cend(), b.m_values.cbegin());
    }
    friend bool operator!=(const FlatSet& a, const FlatSet& b) { return !(a == b); }

private:
    qsizetype lowerBoundIndex(const T& value) const
    {
        return std::lower_bound(m_values.cbegin(), m_values.cend(), value) - m_values.cbegin();
    }

    QList<T> m_values;
};
