#pragma once

#include "Storage.h"

#include <QString>

// A storage that keeps what the domain reads again and again in memory, in
// front of another storage whose data-access objects it wraps one by one with
// write-through caches; it also prints itself.
class StorageCache : public Storage
{
    Q_OBJECT
public:
    explicit StorageCache(QObject* parent = nullptr)
        : Storage(parent)
    {
    }

    // The storage cache over `storage`, which it takes over at once (as a
    // child object: deleted with the cache, also when this throws). Loads and
    // deletes the snapshot the previous run left in the database. Throws
    // DataLayerException when the snapshot cannot be queried or deleted.
    static StorageCache* create(Storage* storage, QObject* parent = nullptr);

    // When this start found no snapshot to load, or one that did not load,
    // rebuilds in the background the indexes whose cold reads scan the
    // message table (every user's unread summary, every room's
    // id-to-last-modified map, from which the summary checksums come): one
    // pass over the table on a read-only connection and a thread of their
    // own, handed to this object's thread when done, with every write made
    // meanwhile replayed on them. Until then what is not in memory is read
    // from the database as usual, and readers that can wait do so through
    // whenIndexesRebuilt. Does nothing after a start that loaded its
    // snapshot, or when a rebuild runs already.
    virtual void startBackgroundRebuild() = 0;

    virtual QString toString() const = 0;
};
