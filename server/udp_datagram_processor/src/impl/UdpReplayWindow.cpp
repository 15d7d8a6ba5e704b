#include "impl/UdpReplayWindow.h"

#include <algorithm>
#include <cstring>

namespace udp_datagram_processor_impl {

UdpReplayWindow::UdpReplayWindow(int capacity)
    : m_capacity(std::clamp(capacity, 1, MaxCapacity))
{
}

UdpReplayWindow::Iv UdpReplayWindow::ivOf(QByteArrayView bytes)
{
    Iv iv;
    std::memcpy(iv.data(), bytes.data(), IvSize);
    return iv;
}

quint32 UdpReplayWindow::homeOf(const Iv& iv, quint32 mask)
{
    // Both halves count, so that IVs that differ in one half only (a client
    // that counts instead of drawing) still spread over the table.
    const quint64 mixed = (iv[0] ^ (iv[1] * 0x9e3779b97f4a7c15ULL)) * 0xbf58476d1ce4e5b9ULL;
    return quint32(mixed >> 32) & mask;
}

bool UdpReplayWindow::admit(QByteArrayView bytes)
{
    if (bytes.size() < IvSize)
        return false;
    const Iv iv = ivOf(bytes);
    if (!m_table.empty() && find(iv) >= 0)
        return false;
    if (int(m_ring.size()) < m_capacity) {
        m_ring.push_back(iv);
        if (m_ring.size() * 2 > m_table.size())
            grow();
        else
            insert(quint16(m_ring.size() - 1));
        return true;
    }
    // Full: the oldest IV makes room.
    erase(quint32(find(m_ring[size_t(m_oldest)])));
    m_ring[size_t(m_oldest)] = iv;
    insert(quint16(m_oldest));
    m_oldest = (m_oldest + 1) % m_capacity;
    return true;
}

void UdpReplayWindow::clear()
{
    std::vector<Iv>().swap(m_ring);
    std::vector<quint16>().swap(m_table);
    m_oldest = 0;
}

qint64 UdpReplayWindow::find(const Iv& iv) const
{
    const quint32 mask = quint32(m_table.size() - 1);
    for (quint32 slot = homeOf(iv, mask);; slot = (slot + 1) & mask) {
        const quint16 entry = m_table[slot];
        if (entry == 0)
            return -1;
        if (m_ring[entry - 1u] == iv)
            return slot;
    }
}

void UdpReplayWindow::insert(quint16 index)
{
    const quint32 mask = quint32(m_table.size() - 1);
    quint32 slot = homeOf(m_ring[index], mask);
    while (m_table[slot] != 0)
        slot = (slot + 1) & mask;
    m_table[slot] = quint16(index + 1);
}

void UdpReplayWindow::erase(quint32 slot)
{
    const quint32 mask = quint32(m_table.size() - 1);
    quint32 hole = slot;
    for (quint32 next = (hole + 1) & mask; m_table[next] != 0; next = (next + 1) & mask) {
        const quint32 home = homeOf(m_ring[m_table[next] - 1u], mask);
        // The entry at `next` may fill the hole only when its home is not
        // cyclically within (hole, next]: otherwise it would move in front
        // of its own home slot and no longer be found.
        const bool homeBetween = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (!homeBetween) {
            m_table[hole] = m_table[next];
            hole = next;
        }
    }
    m_table[hole] = 0;
}

void UdpReplayWindow::grow()
{
    const size_t slotCount = std::max<size_t>(64, m_table.size() * 2);
    m_table.assign(slotCount, 0);
    for (size_t index = 0; index < m_ring.size(); ++index)
        insert(quint16(index));
}

} // namespace udp_datagram_processor_impl
