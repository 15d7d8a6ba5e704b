#pragma once

#include <QString>

// How passwords are stored and checked. The stored text is self-describing:
//
//   $scrypt$ln=14,r=8,p=1$<salt>$<digest>
//
// scrypt with N = 2^ln, block size r and parallelism p over a random 16-byte
// salt, giving a 32-byte digest (salt and digest in Base64 without padding).
// Its input is not the password itself but the password's SHA-1 in 40
// lower-case hexadecimal digits, the form clients may send in place of the
// password and the unsalted form accounts were stored in before; so a
// client that sends that form still signs in, and an old stored SHA-1 turns
// into the new form without knowing the password. The salted text itself is
// never accepted as a password: a copy of the database opens no account.
//
// Making and checking a salted text is deliberately slow (tens of
// milliseconds and 16 MiB at the default cost): call them on a worker
// thread, never on a thread that serves clients. Everything here is
// thread-safe and keeps no state but the default cost.
class PasswordHash
{
public:
    // scrypt's parameters: N = 2^log2N, block size r, parallelism p.
    struct Cost
    {
        int log2N = 14;
        int r = 8;
        int p = 1;

        bool operator==(const Cost&) const = default;
    };

    // The cost new texts are made with, and below which a stored text is
    // worth replacing.
    static Cost defaultCost();
    // Changes the default for the whole process; for tests, which would
    // otherwise spend most of their time hashing. Thread-safe.
    static void setDefaultCost(Cost cost);

    // The password's SHA-1 as 40 lower-case hexadecimal digits. Cheap; what
    // a client may send in place of the password, never a stored form.
    static QString sha1Hex(const QString& password);
    // Whether the text is a SHA-1 form: 40 lower-case hexadecimal digits.
    static bool isSha1Hex(const QString& text);

    // A new salted text for the password at the default cost. Slow.
    static QString make(const QString& password);
    // The same at the given cost; empty for a cost beyond the limits.
    static QString make(const QString& password, const Cost& cost);
    // The same from the password's SHA-1 form (see sha1Hex), for callers
    // that know only that. Slow. Empty when the argument is no SHA-1 form.
    static QString makeFromSha1Hex(const QString& sha1Hex);
    // A stored text that no password matches, at no cost: for accounts
    // whose password nobody is to know.
    static QString unusable();

    // Whether a stored text is the old unsalted SHA-1 form, checked cheaply
    // (see verify).
    static bool isLegacy(const QString& stored);
    // Whether checking against the stored text is slow (a salted text).
    static bool isSalted(const QString& stored);
    // The cost a salted text was made at; false (cost untouched) for any
    // other text, including a salted one whose cost is beyond what a check
    // may spend (more than 2^20 blocks, 256 MiB or 16-fold parallelism).
    static bool readCost(const QString& stored, Cost* cost);

    struct Verdict
    {
        bool accepted = false;
        // Accepted, and the stored text should be replaced by a new one
        // made from sha1Hex: it is the old unsalted form or made at a cost
        // below the default.
        bool shouldUpgrade = false;
        // The SHA-1 form of the accepted password (see sha1Hex); empty
        // when not accepted.
        QString sha1Hex;
    };
    // Checks a presented password against a stored text. Accepted when the
    // presented text is the password, or its SHA-1 form, of the stored
    // text. An old unsalted text is also matched by itself (that is the
    // SHA-1 form); a salted one never is. An empty, unknown or damaged
    // stored text accepts nothing. Slow for a salted text (twice as slow
    // when the presented text has the SHA-1 form and is not its password).
    static Verdict verify(const QString& presented, const QString& stored);
};
