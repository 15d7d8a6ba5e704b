#pragma once

#include <QByteArray>
#include <QList>

namespace tcp_connection_impl {

// What a connection has to write, in order, as the byte arrays it was given:
// each stays shared with whoever else holds it (one event frame built for
// all its receivers, a frame cached for several connections), so a peer that
// stops reading holds references, not copies. Writing takes the bytes from
// the front: a large piece as it is, small ones gathered into one buffer of
// the thread, so that a burst of small frames still leaves in few writes.
// Used by one thread at a time.
class OutputQueue
{
public:
    // A front piece with at least this much unwritten is written in place.
    static constexpr qint64 DirectBytes = 16 << 10;
    // Small pieces are gathered up to this much for one write.
    static constexpr qint64 GatherBytes = 64 << 10;

    // The bytes not written yet.
    qint64 size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // Queues the bytes behind the rest, sharing them (empty ones are
    // ignored).
    void append(const QByteArray& bytes);
    // The next bytes to write, starting with the first unwritten byte; valid
    // until the queue or the thread's next call changes. While nothing was
    // taken from the front, a later call starts with the same bytes and
    // gives at least as many: a TLS write that must be repeated finds what
    // it began with.
    const char* next(qint64* size) const;
    // `count` bytes (at most size()) have been written: the pieces they
    // finish are let go.
    void consume(qint64 count);
    // Drops everything and holds nothing.
    void clear();

    // The pieces not wholly written, in order (the first may be partly
    // written: frontOffset() of it is).
    const QList<QByteArray>& pieces() const { return m_pieces; }
    qint64 frontOffset() const { return m_frontOffset; }

private:
    QList<QByteArray> m_pieces;
    qint64 m_frontOffset = 0;
    qint64 m_size = 0;
};

} // namespace tcp_connection_impl
