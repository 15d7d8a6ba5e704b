#pragma once

#include <QHash>
#include <QObject>

namespace http_server_core_impl {

// The memory a group of connections holds together (those whose peers have
// not proved who they are), against one limit. Each connection reports what
// it holds now, and within that what it has reserved for request bodies it
// was let read into memory. Reading new input stops while the sum of what
// is held is over the limit (isExceeded); a body is let in only while the
// reservations leave room for it (canReserve), so the bodies being read can
// always finish and free what they hold. Same thread as its connections.
class HttpMemoryBudget : public QObject
{
    Q_OBJECT
public:
    explicit HttpMemoryBudget(qint64 limit, QObject* parent = nullptr);

    void setLimit(qint64 limit);
    qint64 limit() const { return m_limit; }
    qint64 used() const { return m_used; }
    qint64 reserved() const { return m_reserved; }
    bool isExceeded() const { return m_exceeded; }
    // Whether a body of `bytes` may be reserved now: it fits beside the
    // reservations, or nothing else is reserved (a body larger than the
    // whole limit is then let in alone).
    bool canReserve(qint64 bytes) const { return m_reserved == 0 || m_reserved + bytes <= m_limit; }

    // The connection `key` holds `held` bytes now, `reserved` of them for
    // bodies; update(key, 0, 0) when it leaves the group.
    void update(const void* key, qint64 held, qint64 reserved);

signals:
    void exceededChanged(bool exceeded);
    // Reservations went down: a body that waited for room may fit now.
    void reservationsReleased();

private:
    struct Share
    {
        qint64 held = 0;
        qint64 reserved = 0;
    };
    void check();

    qint64 m_limit;
    qint64 m_used = 0;
    qint64 m_reserved = 0;
    bool m_exceeded = false;
    QHash<const void*, Share> m_shares;
};

} // namespace http_server_core_impl
