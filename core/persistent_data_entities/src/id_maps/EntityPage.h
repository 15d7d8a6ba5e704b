#pragma once

#include <QByteArray>
#include <QString>

// One page of an id-to-last-modified map: the ids of its first and last entry
// and the SHA-1 of its entries. Clients compare page checksums with their own
// to find the pages whose entities changed.
class EntityPage
{
public:
    EntityPage() = default;
    EntityPage(qint64 firstEntityId, qint64 lastEntityId, const QByteArray& checksum);

    qint64 firstEntityId() const { return m_firstEntityId; }
    qint64 lastEntityId() const { return m_lastEntityId; }
    // The 20-byte SHA-1 digest of the page's entries.
    const QByteArray& checksum() const { return m_checksum; }

    QString toString() const;

    friend bool operator==(const EntityPage&, const EntityPage&) = default;

private:
    qint64 m_firstEntityId = 0;
    qint64 m_lastEntityId = 0;
    QByteArray m_checksum;
};
