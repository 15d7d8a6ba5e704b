// Any bytes: the read either fails and leaves its target alone, or gives a
// map that writes bytes which read back to the same map.
#include "FuzzQuiet.h"
#include "serialization/ArgMap.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ArgMap map;
    map.insert(3, QStringLiteral("before"));
    const ArgMap before = map;
    if (!ArgMap::fromByteArray(bytes, &map)) {
        if (map != before)
            std::abort();
        return 0;
    }
    for (qint16 key : map.keys()) {
        (void)map.value(key, false);
        (void)map.value(key, qint8(0));
        (void)map.value(key, qint32(0));
        (void)map.value(key, qint64(0));
        (void)map.value(key, QByteArray());
        (void)map.value(key, QString());
        (void)map.value(key, QStringList());
        (void)map.value(key, QList<qint64>());
    }
    ArgMap again;
    if (!ArgMap::fromByteArray(map.toByteArray(), &again) || again != map)
        std::abort();
    return 0;
}
