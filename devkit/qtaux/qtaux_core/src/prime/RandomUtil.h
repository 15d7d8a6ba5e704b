#pragma once

#include <QByteArray>

// Random bytes and random decisions.
class RandomUtil
{
public:
    // count bytes from the operating system's cryptographic source
    // (QRandomGenerator::system()). Use it for everything that authenticates
    // or must not be guessed: session ids, connection ids, tokens,
    // verification codes, generated passwords, keys. A count of 0 or less
    // gives an empty array.
    static QByteArray generateRandomBytes(int count);

    // True with the given probability (clamped to [0, 1]; NaN counts as 0):
    // 0 is never true and 1 always is. Draws from the fast seeded generator
    // (QRandomGenerator::global()); for simulations and test data only, never
    // for anything security-related.
    static bool randomChance(double probability);
};
