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

    virtual QString toString() const = 0;
};
