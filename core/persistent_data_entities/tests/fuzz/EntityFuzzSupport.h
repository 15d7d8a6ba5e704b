#pragma once

// Shared by the entity fuzzers: quiet logging, a failure libFuzzer reports
// with its input, and the round trip every reader of stored or received bytes
// must survive.
#include "FuzzQuiet.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace entity_fuzz {

using ::silenceQtLog;

// Aborts, which libFuzzer reports as a crash with the input, unless the
// condition holds.
inline void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// The input after its first byte, which picked the reader; `size` is at
// least 1.
inline QByteArray bytesAfterSelector(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
}

// Reads the bytes, prints the value, and requires the value to read back
// unchanged from its own writer's bytes: a reader that accepts what its
// writer cannot reproduce would change stored rows on the next save. A value
// that has a null state and is null is not compared: some types write their
// null value as a non-null one, so only values that were read compare.
template <typename T> void checkValueSurvivesItsWriter(const QByteArray& bytes)
{
    const T first = T::fromByteArray(bytes);
    (void)first.toString();
    if constexpr (requires { first.isNull(); }) {
        if (first.isNull()) {
            return;
        }
    }
    require(T::fromByteArray(first.toByteArray()) == first);
}

} // namespace entity_fuzz
