#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <vector>

namespace udp_datagram_processor_impl {

// The IVs of the latest datagrams a session sent under its current key, so
// that a genuine datagram captured on the way and sent again, from anywhere,
// is known for what it is: a client draws a fresh random IV for every
// datagram, so an IV seen twice under one key is a copy.
//
// Bounded: it keeps the IVs of the last `capacity` datagrams and forgets the
// oldest as new ones come. A copy of a datagram older than that passes
// again; it takes `capacity` newer genuine datagrams of the same session
// under the same key first (about 80 s of continuous audio at the default
// size), and the session's next datagram takes its address back.
//
// Memory grows with use, 16 bytes per IV plus 4 for its index at most: a
// session that sends nothing costs nothing, a full window about 80 KiB.
// Only IVs of datagrams that decrypted to the session's own id go in, so
// nobody without the key decides what is kept. One thread at a time.
class UdpReplayWindow
{
public:
    static constexpr int IvSize = 16;
    static constexpr int DefaultCapacity = 4096;
    // Indexes are 16-bit.
    static constexpr int MaxCapacity = 32768;

    // `capacity` is clamped to 1..MaxCapacity.
    explicit UdpReplayWindow(int capacity = DefaultCapacity);

    // True when `iv` (its first 16 bytes; fewer are refused) is not among
    // the kept IVs: it is kept from now on, in place of the oldest when the
    // window is full. False when it is: the datagram is a copy.
    bool admit(QByteArrayView iv);
    // Forgets every IV and gives the memory back; for a new key.
    void clear();

    int size() const { return int(m_ring.size()); }
    int capacity() const { return m_capacity; }

private:
    using Iv = std::array<quint64, 2>;

    static Iv ivOf(QByteArrayView bytes);
    // The home slot of an IV in a table of `mask` + 1 slots.
    static quint32 homeOf(const Iv& iv, quint32 mask);
    // The slot that holds `iv`, or -1.
    qint64 find(const Iv& iv) const;
    // Puts ring entry `index` into the table, which has a free slot.
    void insert(quint16 index);
    // Empties `slot` and moves later entries of its probe run back, so that
    // every entry stays reachable from its home slot.
    void erase(quint32 slot);
    // Doubles the table (at least 64 slots) and re-enters every entry.
    void grow();

    const int m_capacity;
    // Arrival order; once full, m_oldest is overwritten next.
    std::vector<Iv> m_ring;
    int m_oldest = 0;
    // Open addressing with linear probing: ring index + 1, 0 for free. At
    // most half full.
    std::vector<quint16> m_table;
};

} // namespace udp_datagram_processor_impl
