// Any byte stream, fed in chunks whose sizes come from the input: the reader
// never faults, every frame it gives has a matching checksum, and once it has
// nothing more to give the buffer stays within the bound a caller may hold.
#include "FuzzQuiet.h"
#include "serialization/DataFrame.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    if (size < 2)
        return 0;
    // First byte: chunk size; second: a small length limit or the default.
    const size_t chunk = size_t(data[0] % 32) + 1;
    const qint32 maxDataLength = data[1] < 128 ? qint32(data[1]) : DataFrame::DefaultMaxDataLength;
    data += 2;
    size -= 2;

    QByteArray buffer;
    for (size_t pos = 0; pos < size; pos += chunk) {
        buffer.append(reinterpret_cast<const char*>(data + pos), qsizetype(std::min(chunk, size - pos)));
        for (;;) {
            const qsizetype sizeBefore = buffer.size();
            const DataFrame frame = DataFrame::readFrom(&buffer, maxDataLength);
            if (!frame.isNull()) {
                if (frame.data().size() > maxDataLength)
                    std::abort();
                // Writing the frame again and reading it gives it back.
                QByteArray again = frame.toByteArray();
                if (DataFrame::readFrom(&again, maxDataLength).data() != frame.data() || !again.isEmpty())
                    std::abort();
                continue;
            }
            if (buffer.size() == sizeBefore)
                break;
        }
        if (buffer.size() >= DataFrame::maxBufferSize(maxDataLength))
            std::abort();
    }
    return 0;
}
