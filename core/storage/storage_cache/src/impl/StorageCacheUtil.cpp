/*
 * Writes the id-keyed hashes of byte arrays kept in the cache snapshot as ArgList bytes and reads
 * them back. The nested form writes each inner hash as one byte array in the flat form, and reads
 * it back through the flat reader.
 */
#include "impl/StorageCacheUtil.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace storage_cache_impl {

QByteArray StorageCacheUtil::toByteArray(const ByteArrayHash& hash)
{
    ArgList args;
    for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
        args.append(it.key());
        args.append(it.value());
    }
    return args.toByteArray();
}

QByteArray StorageCacheUtil::toByteArray(const ByteArrayHashHash& hash)
{
    ArgList args;
    for (auto it = hash.cbegin(); it != hash.cend(); ++it) {
        args.append(it.key());
        args.append(toByteArray(it.value()));
    }
    return args.toByteArray();
}

bool StorageCacheUtil::fromByteArray(const QByteArray& bytes, ByteArrayHash* target)
{
    ArgReader reader(bytes);
    // Pairs are gathered in a local, so *target is replaced only after every pair has been read.
    ByteArrayHash loaded;
    while (reader.hasNext()) {
        const qint64 key = reader.readInt64();
        const QByteArray value = reader.readByteArray();
        // A pair whose read sets the reader's error is not inserted; the loop stops at the first
        // one.
        if (reader.hasError()) {
            break;
        }
        loaded.insert(key, value);
    }
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    *target = loaded;
    return true;
}

bool StorageCacheUtil::fromByteArray(const QByteArray& bytes, ByteArrayHashHash* target)
{
    ArgReader reader(bytes);
    ByteArrayHashHash loaded;
    while (reader.hasNext()) {
        const qint64 key = reader.readInt64();
        const QByteArray value = reader.readByteArray();
        if (reader.hasError()) {
            break;
        }
        ByteArrayHash inner;
        // An inner hash that cannot be read fails the whole load. The inner call has already
        // logged its error, and *target stays as it was.
        if (!fromByteArray(value, &inner)) {
            return false;
        }
        loaded.insert(key, inner);
    }
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    *target = loaded;
    return true;
}

} // namespace storage_cache_impl
