// Any bytes: the parse either fails and leaves its target alone, or gives a
// list whose every item reads back without faults and whose bytes are the
// input itself.
#include "FuzzQuiet.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <cstdlib>

namespace {

template <typename T> void readAs(const ArgList& list, qint64 index)
{
    T value {};
    (void)list.get(index, &value);
}

void exercise(const ArgList& list, int depth)
{
    for (qint64 i = -1; i <= list.size(); ++i) {
        readAs<bool>(list, i);
        readAs<qint8>(list, i);
        readAs<qint16>(list, i);
        readAs<quint16>(list, i);
        readAs<qint32>(list, i);
        readAs<quint32>(list, i);
        readAs<qint64>(list, i);
        readAs<double>(list, i);
        readAs<QList<qint16>>(list, i);
        readAs<QList<qint32>>(list, i);
        readAs<QList<quint32>>(list, i);
        readAs<QList<qint64>>(list, i);
        readAs<QList<quint64>>(list, i);
        readAs<QList<float>>(list, i);
        readAs<QList<double>>(list, i);
        readAs<QByteArray>(list, i);
        readAs<QString>(list, i);
        readAs<QStringList>(list, i);
        readAs<QSize>(list, i);
        ArgList nested;
        if (list.get(i, &nested) && depth < 4)
            exercise(nested, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ArgList list;
    list.append(true);
    const ArgList before = list;
    if (!ArgList::fromByteArray(bytes, &list)) {
        if (list != before)
            std::abort();
        return 0;
    }
    if (list.toByteArray() != bytes)
        std::abort();
    exercise(list, 0);
    (void)list.toString();

    ArgReader reader(bytes);
    for (qint32 turns = reader.itemCount(); turns > 0 && reader.hasNext(); --turns)
        (void)reader.readInt32();

    // Removing items keeps the rest parseable and the count in step.
    ArgList shrinking = list;
    while (shrinking.removeAt(shrinking.size() / 2)) {
        ArgList reparsed;
        if (!ArgList::fromByteArray(shrinking.toByteArray(), &reparsed)
            || reparsed.size() != shrinking.size())
            std::abort();
    }
    return 0;
}
