#pragma once

#include <QByteArray>
#include <QHash>

namespace storage_cache_impl {

// The byte form of the hashes of byte arrays kept in the cache snapshot: an
// ArgList of (Int64 key, ByteArray value) pairs in hash order, no count or
// header; a nested hash is written as the byte form of its inner hash.
class StorageCacheUtil
{
public:
    using ByteArrayHash = QHash<qint64, QByteArray>;
    using ByteArrayHashHash = QHash<qint64, ByteArrayHash>;

    static QByteArray toByteArray(const ByteArrayHash& hash);
    static QByteArray toByteArray(const ByteArrayHashHash& hash);
    // Replace *target with what the bytes hold and return true; on bytes the
    // reader cannot take, log the reader's error at critical level and return
    // false with *target untouched. A later pair of the same key wins.
    static bool fromByteArray(const QByteArray& bytes, ByteArrayHash* target);
    static bool fromByteArray(const QByteArray& bytes, ByteArrayHashHash* target);
};

} // namespace storage_cache_impl
