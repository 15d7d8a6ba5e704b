// Datagram bodies from peers go straight into AesCrypt::decrypt: any input
// must give either a null result (too short) or exactly its size less the IV,
// and what we encrypt must come back unchanged.
#include "AesCrypt.h"
#include "FuzzQuiet.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    static AesCrypt aes;
    static const QByteArray key(32, '\x5a');

    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray plain = aes.decrypt(input, key);
    if (input.size() < 16 ? !plain.isNull() : plain.isNull() || plain.size() != input.size() - 16) {
        std::abort();
    }
    if (!input.isEmpty() && aes.decrypt(aes.encrypt(input, key), key) != input) {
        std::abort();
    }
    return 0;
}
