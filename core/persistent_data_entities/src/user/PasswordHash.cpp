#include "user/PasswordHash.h"

#include "prime/RandomUtil.h"

#include <QCryptographicHash>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <atomic>

namespace {

constexpr int SaltBytes = 16;
constexpr int DigestBytes = 32;
const QString Prefix = QStringLiteral("$scrypt$");

// What a stored text may ask for: a damaged or hostile text must not make a
// check take a gigabyte or a minute.
constexpr int MinLog2N = 1;
constexpr int MaxLog2N = 20;
constexpr int MaxR = 32;
constexpr int MaxP = 16;
constexpr quint64 MaxMemoryBytes = quint64(256) << 20;

std::atomic<int> g_log2N { PasswordHash::Cost().log2N };
std::atomic<int> g_r { PasswordHash::Cost().r };
std::atomic<int> g_p { PasswordHash::Cost().p };

constexpr QByteArray::Base64Options Base64Form = QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals;

// What scrypt allocates for the cost: the N blocks of 128 * r bytes and the
// p blocks of the first pass.
quint64 memoryBytes(const PasswordHash::Cost& cost)
{
    return 128 * quint64(cost.r) * ((quint64(1) << cost.log2N) + quint64(cost.p) + 2);
}

bool isWithinLimits(const PasswordHash::Cost& cost)
{
    if (cost.log2N < MinLog2N || cost.log2N > MaxLog2N || cost.r < 1 || cost.r > MaxR || cost.p < 1
        || cost.p > MaxP)
        return false;
    return memoryBytes(cost) <= MaxMemoryBytes;
}

// scrypt of the input under the salt; empty on failure.
QByteArray derive(const QByteArray& input, const QByteArray& salt, const PasswordHash::Cost& cost)
{
    QByteArray digest(DigestBytes, Qt::Uninitialized);
    // A little room over the blocks for OpenSSL's own bookkeeping.
    const quint64 maxMemory = memoryBytes(cost) + (quint64(1) << 20);
    if (EVP_PBE_scrypt(input.constData(), size_t(input.size()),
            reinterpret_cast<const unsigned char*>(salt.constData()), size_t(salt.size()),
            quint64(1) << cost.log2N, quint64(cost.r), quint64(cost.p), maxMemory,
            reinterpret_cast<unsigned char*>(digest.data()), size_t(digest.size()))
        != 1)
        return QByteArray();
    return digest;
}

QString format(const PasswordHash::Cost& cost, const QByteArray& salt, const QByteArray& digest)
{
    return Prefix + QStringLiteral("ln=%1,r=%2,p=%3$").arg(cost.log2N).arg(cost.r).arg(cost.p)
        + QString::fromLatin1(salt.toBase64(Base64Form)) + QLatin1Char('$')
        + QString::fromLatin1(digest.toBase64(Base64Form));
}

QString makeFrom(const QByteArray& sha1HexBytes, const PasswordHash::Cost& cost)
{
    const QByteArray salt = RandomUtil::generateRandomBytes(SaltBytes);
    const QByteArray digest = derive(sha1HexBytes, salt, cost);
    if (digest.isEmpty())
        return QString();
    return format(cost, salt, digest);
}

struct Salted
{
    PasswordHash::Cost cost;
    QByteArray salt;
    QByteArray digest;
};

// Reads one "name=number" of the parameter list; false unless it is
// exactly that with a small decimal number.
bool readParameter(QStringView item, QLatin1String name, int* value)
{
    if (!item.startsWith(name) || item.size() <= name.size() || item.at(name.size()) != QLatin1Char('='))
        return false;
    const QStringView number = item.sliced(name.size() + 1);
    if (number.isEmpty() || number.size() > 3)
        return false;
    for (const QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    *value = number.toInt();
    return true;
}

bool decodeBase64(QStringView text, int expectedSize, QByteArray* bytes)
{
    const QByteArray latin1 = text.toLatin1();
    const QByteArray::FromBase64Result result
        = QByteArray::fromBase64Encoding(latin1, QByteArray::AbortOnBase64DecodingErrors);
    if (!result || result.decoded.size() != expectedSize)
        return false;
    // Only the canonical spelling, so that one digest has one text.
    if (result.decoded.toBase64(Base64Form) != latin1)
        return false;
    *bytes = result.decoded;
    return true;
}

// Parses a salted text; false for anything else, including a text whose
// cost is beyond the limits. Read in place: the sign-in path asks this of
// every stored text it checks.
bool parseSalted(const QString& stored, Salted* salted)
{
    if (!stored.startsWith(Prefix))
        return false;
    const QList<QStringView> parts = QStringView(stored).sliced(Prefix.size()).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    const QList<QStringView> parameters = parts.at(0).split(QLatin1Char(','));
    if (parameters.size() != 3 || !readParameter(parameters.at(0), QLatin1String("ln"), &salted->cost.log2N)
        || !readParameter(parameters.at(1), QLatin1String("r"), &salted->cost.r)
        || !readParameter(parameters.at(2), QLatin1String("p"), &salted->cost.p))
        return false;
    if (!isWithinLimits(salted->cost))
        return false;
    return decodeBase64(parts.at(1), SaltBytes, &salted->salt)
        && decodeBase64(parts.at(2), DigestBytes, &salted->digest);
}

bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// Whether a text made at `stored` is cheaper to attack than one made at
// `wanted`: less work in all.
bool isBelow(const PasswordHash::Cost& stored, const PasswordHash::Cost& wanted)
{
    const auto work = [](const PasswordHash::Cost& cost) {
        return (quint64(1) << cost.log2N) * quint64(cost.r) * quint64(cost.p);
    };
    return work(stored) < work(wanted);
}

} // namespace

PasswordHash::Cost PasswordHash::defaultCost()
{
    return Cost { g_log2N.load(), g_r.load(), g_p.load() };
}

void PasswordHash::setDefaultCost(Cost cost)
{
    if (!isWithinLimits(cost))
        return;
    g_log2N.store(cost.log2N);
    g_r.store(cost.r);
    g_p.store(cost.p);
}

QString PasswordHash::sha1Hex(const QString& password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toHex());
}

bool PasswordHash::isSha1Hex(const QString& text)
{
    if (text.size() != 40)
        return false;
    for (const QChar c : text) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = c >= QLatin1Char('a') && c <= QLatin1Char('f');
        if (!digit && !letter)
            return false;
    }
    return true;
}

QString PasswordHash::make(const QString& password)
{
    return make(password, defaultCost());
}

QString PasswordHash::make(const QString& password, const Cost& cost)
{
    if (!isWithinLimits(cost))
        return QString();
    return makeFrom(sha1Hex(password).toLatin1(), cost);
}

QString PasswordHash::makeFromSha1Hex(const QString& sha1Hex)
{
    if (!isSha1Hex(sha1Hex))
        return QString();
    return makeFrom(sha1Hex.toLatin1(), defaultCost());
}

QString PasswordHash::unusable()
{
    // Shaped like a salted text so that nothing treats it as another form,
    // with a digest that no input is known to give.
    return format(defaultCost(), RandomUtil::generateRandomBytes(SaltBytes),
        RandomUtil::generateRandomBytes(DigestBytes));
}

bool PasswordHash::isLegacy(const QString& stored)
{
    return isSha1Hex(stored);
}

bool PasswordHash::isSalted(const QString& stored)
{
    return readCost(stored, nullptr);
}

bool PasswordHash::readCost(const QString& stored, Cost* cost)
{
    Salted salted;
    if (!parseSalted(stored, &salted))
        return false;
    if (cost)
        *cost = salted.cost;
    return true;
}

PasswordHash::Verdict PasswordHash::verify(const QString& presented, const QString& stored)
{
    Verdict verdict;
    const QString presentedSha1Hex = sha1Hex(presented);
    if (isLegacy(stored)) {
        const QByteArray storedBytes = stored.toLatin1();
        if (equalInConstantTime(presentedSha1Hex.toLatin1(), storedBytes)
            || equalInConstantTime(presented.toUtf8(), storedBytes)) {
            verdict.accepted = true;
            verdict.shouldUpgrade = true;
            verdict.sha1Hex = stored;
        }
        return verdict;
    }
    Salted salted;
    if (!parseSalted(stored, &salted))
        return verdict;
    // The password first; then, for a text that has the SHA-1 form, the
    // text as that form.
    for (const QString& candidate : { presentedSha1Hex, isSha1Hex(presented) ? presented : QString() }) {
        if (candidate.isEmpty())
            continue;
        if (equalInConstantTime(derive(candidate.toLatin1(), salted.salt, salted.cost), salted.digest)) {
            verdict.accepted = true;
            verdict.shouldUpgrade = isBelow(salted.cost, defaultCost());
            verdict.sha1Hex = candidate;
            return verdict;
        }
    }
    return verdict;
}
