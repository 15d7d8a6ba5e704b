#pragma once

#include <QList>
#include <QRandomGenerator>

namespace initial_data_filler_impl {

// Draws of the test-data populators, all from the process-wide fast
// generator: test data, nothing that must not be guessed.

// Each integer of [low, high] equally likely, from one 32-bit draw; a high
// below low counts as low.
inline qint64 uniformInt(qint64 low, qint64 high)
{
    if (high <= low) {
        return low;
    }
    const quint64 span = quint64(high - low) + 1;
    const quint64 r = QRandomGenerator::global()->generate();
    return low + qint64((r * span) >> 32);
}

// A position of a list of size elements (size > 0).
inline qsizetype uniformIndex(qsizetype size)
{
    return qsizetype(QRandomGenerator::global()->bounded(quint64(size)));
}

// A uniform random permutation of the list (Fisher-Yates: linear, where
// taking elements out one by one would be quadratic on long lists).
template <typename List> List shuffled(List list)
{
    for (qsizetype i = list.size() - 1; i > 0; --i) {
        list.swapItemsAt(i, uniformIndex(i + 1));
    }
    return list;
}

} // namespace initial_data_filler_impl
