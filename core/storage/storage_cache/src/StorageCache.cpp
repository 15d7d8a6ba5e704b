/*
 * Makes the storage cache, a StorageCacheImpl over the given storage and parent.
 */
#include "StorageCache.h"

#include "impl/StorageCacheImpl.h"

StorageCache* StorageCache::create(Storage* storage, QObject* parent)
{
    return new storage_cache_impl::StorageCacheImpl(storage, parent);
}
