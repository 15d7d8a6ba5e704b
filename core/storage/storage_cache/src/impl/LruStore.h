#pragma once

#include <QHash>

#include <limits>
#include <map>
#include <memory>

namespace storage_cache_impl {

// A bounded store of values by 64-bit id that drops the least recently used
// entry first. A put or a hit takes the next number of the store's use counter;
// after a put the entries with the smallest numbers are dropped while the store
// holds more than its capacity, or while the costs the entries were put with
// (their bytes, say) add up to more than the cost limit. Every entry is in
// both containers or in neither. Main thread only.
template <typename Value> class LruStore
{
public:
    explicit LruStore(qint64 capacity, qint64 maxTotalCost = std::numeric_limits<qint64>::max())
        : m_capacity(capacity)
        , m_maxTotalCost(maxTotalCost)
    {
    }
    LruStore(const LruStore&) = delete;
    LruStore& operator=(const LruStore&) = delete;

    // The value under the id, marked as just used; nullptr when absent. The
    // pointer is valid until the next put, remove or clear.
    const Value* touch(qint64 id)
    {
        const auto it = m_byId.find(id);
        if (it == m_byId.end()) {
            return nullptr;
        }
        Entry* entry = it.value();
        auto node = m_byUse.extract(entry->useSerial);
        entry->useSerial = m_nextUseSerial++;
        node.key() = entry->useSerial;
        m_byUse.insert(std::move(node));
        return &entry->value;
    }

    // Stores a copy under the id (replacing any entry of the id) as the most
    // recently used, then evicts down to the capacity and the cost limit. A
    // value that alone costs more than the limit is not kept (nor is an
    // older entry of its id): it would push out everything else.
    void put(qint64 id, const Value& value, qint64 cost = 0)
    {
        remove(id);
        if (cost > m_maxTotalCost) {
            return;
        }
        auto entry = std::make_unique<Entry>(Entry { id, value, m_nextUseSerial++, cost });
        m_byId.insert(id, entry.get());
        m_byUse.emplace(entry->useSerial, std::move(entry));
        m_totalCost += cost;
        while (qint64(m_byUse.size()) > m_capacity || m_totalCost > m_maxTotalCost) {
            const auto oldest = m_byUse.begin();
            m_totalCost -= oldest->second->cost;
            m_byId.remove(oldest->second->id);
            m_byUse.erase(oldest);
        }
    }

    void remove(qint64 id)
    {
        const auto it = m_byId.find(id);
        if (it == m_byId.end()) {
            return;
        }
        const qint64 useSerial = it.value()->useSerial;
        m_totalCost -= it.value()->cost;
        m_byId.erase(it);
        m_byUse.erase(useSerial);
    }

    void clear()
    {
        m_byId.clear();
        m_byUse.clear();
        m_totalCost = 0;
    }

    bool contains(qint64 id) const { return m_byId.contains(id); }
    qint64 size() const { return m_byId.size(); }
    qint64 capacity() const { return m_capacity; }
    qint64 totalCost() const { return m_totalCost; }
    qint64 maxTotalCost() const { return m_maxTotalCost; }

private:
    struct Entry
    {
        qint64 id;
        Value value;
        qint64 useSerial;
        qint64 cost;
    };

    qint64 m_capacity;
    qint64 m_maxTotalCost;
    qint64 m_totalCost = 0;
    // The counter is per store: the order it gives is all that matters.
    qint64 m_nextUseSerial = 0;
    QHash<qint64, Entry*> m_byId;
    // Owns the entries; the smallest serial is the least recently used.
    std::map<qint64, std::unique_ptr<Entry>> m_byUse;
};

} // namespace storage_cache_impl
