#include "prime/RandomUtil.h"

#include <QRandomGenerator>

#include <cmath>
#include <cstring>

QByteArray RandomUtil::generateRandomBytes(int count)
{
    if (count <= 0) {
        return QByteArray();
    }
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator* source = QRandomGenerator::system();
    int i = 0;
    // Four bytes per 32-bit draw; the tail takes the low bytes of one more.
    for (; i + 4 <= count; i += 4) {
        const quint32 word = source->generate();
        std::memcpy(bytes.data() + i, &word, 4);
    }
    if (i < count) {
        quint32 word = source->generate();
        for (; i < count; ++i) {
            bytes[i] = char(word & 0xff);
            word >>= 8;
        }
    }
    return bytes;
}

bool RandomUtil::randomChance(double probability)
{
    // Spelled out: std::min/qMin would let NaN through as 1 or NaN.
    double p = probability;
    if (std::isnan(p) || p < 0.0) {
        p = 0.0;
    } else if (p > 1.0) {
        p = 1.0;
    }
    const quint64 draw = QRandomGenerator::global()->generate64();
    // 53 random bits make a uniform double in [0, 1).
    const double uniform = double(draw >> 11) * 0x1.0p-53;
    return p > uniform;
}
