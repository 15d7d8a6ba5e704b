// Feeds the readers of the storage cache's snapshot, which comes back from
// the database file: the first byte picks the whole envelope (version,
// content, SHA-1) or, past the checksum that would stop almost every input,
// the content itself or the nested checksum piece. What loads must write
// itself out again and load back.
#include "FuzzQuiet.h"
#include "impl/StorageCacheImpl.h"
#include "impl/StorageCacheUtil.h"
#include "impl/StorageImpl.h"
#include "impl/TextMessageCache.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

storage_cache_impl::StorageCacheImpl& storageCache()
{
    static QTemporaryDir dir;
    static storage_cache_impl::StorageCacheImpl* cache = new storage_cache_impl::StorageCacheImpl(
        new storage_impl::StorageImpl(dir.filePath(QStringLiteral("fuzz.db"))));
    return *cache;
}

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    if (size == 0) {
        return 0;
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    storage_cache_impl::StorageCacheImpl& cache = storageCache();
    auto* messages = static_cast<storage_cache_impl::TextMessageCache*>(cache.textMessageDao());
    switch (data[0] % 3) {
    case 0:
        if (cache.fromByteArray(bytes)) {
            require(cache.fromByteArray(cache.toByteArray()));
        }
        break;
    case 1:
        messages->clearIndexes();
        if (messages->fromByteArray(bytes)) {
            require(messages->fromByteArray(messages->toByteArray()));
        }
        break;
    case 2: {
        storage_cache_impl::StorageCacheUtil::ByteArrayHashHash hash;
        if (storage_cache_impl::StorageCacheUtil::fromByteArray(bytes, &hash)) {
            storage_cache_impl::StorageCacheUtil::ByteArrayHashHash again;
            require(storage_cache_impl::StorageCacheUtil::fromByteArray(
                storage_cache_impl::StorageCacheUtil::toByteArray(hash), &again));
            require(again == hash);
        }
        break;
    }
    }
    return 0;
}
