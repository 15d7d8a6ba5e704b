#include "SignInThrottle.h"

#include <QElapsedTimer>

#include <algorithm>
#include <limits>
#include <tuple>

namespace {

qint64 monotonicMillis()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

// The wait after `failures` attempts counted against a key.
qint64 delayAfter(int failures)
{
    if (failures < SignInThrottle::FreeFailures)
        return 0;
    const int doublings = std::min(failures - SignInThrottle::FreeFailures, 20);
    return std::min(SignInThrottle::MaxDelayMillis, SignInThrottle::FirstDelayMillis << doublings);
}

QString pairKey(const QString& nameKey, const QString& addressKey)
{
    return nameKey + QChar(0) + addressKey;
}

} // namespace

SignInThrottle::SignInThrottle(QObject* parent)
    : QObject(parent)
    , m_wakeTimer(this)
{
    m_wakeTimer.setSingleShot(true);
    connect(&m_wakeTimer, &QTimer::timeout, this, &SignInThrottle::releaseDue);
}

SignInThrottle::~SignInThrottle() = default;

QString SignInThrottle::nameKey(const QString& userName)
{
    return userName.trimmed().toCaseFolded();
}

QString SignInThrottle::addressKey(const QHostAddress& address)
{
    if (address.isNull())
        return QString();
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4)
        return QHostAddress(ipv4).toString();
    // One client holds a whole /64; counting its addresses one by one would
    // give it 2^64 fresh starts.
    Q_IPV6ADDR network = address.toIPv6Address();
    std::fill(network.c + 8, network.c + 16, quint8(0));
    return QHostAddress(network).toString() + QStringLiteral("/64");
}

void SignInThrottle::setClockForTest(std::function<qint64()> nowMillis)
{
    m_clock = std::move(nowMillis);
}

qint64 SignInThrottle::now() const
{
    return m_clock ? m_clock() : monotonicMillis();
}

qint64 SignInThrottle::openAt(const QHash<QString, Key>& keys, const QString& key, qint64 now) const
{
    if (key.isEmpty())
        return 0;
    const auto it = keys.constFind(key);
    if (it == keys.constEnd() || now - it->lastLetThroughMillis >= ForgetAfterMillis)
        return 0;
    return it->lastLetThroughMillis + delayAfter(it->failures);
}

qint64 SignInThrottle::openAt(const Waiting& waiting, qint64 now) const
{
    const qint64 byName = openAt(m_names, waiting.nameKey, now);
    if (isKnownPair(waiting.nameKey, waiting.addressKey))
        return byName;
    return std::max(byName, openAt(m_addresses, waiting.addressKey, now));
}

bool SignInThrottle::isKnownPair(const QString& nameKey, const QString& addressKey) const
{
    return !addressKey.isEmpty() && m_knownPairs.contains(pairKey(nameKey, addressKey));
}

int SignInThrottle::addressFailures(const QString& addressKey, qint64 now) const
{
    const auto it = m_addresses.constFind(addressKey);
    if (it == m_addresses.constEnd() || now - it->lastLetThroughMillis >= ForgetAfterMillis)
        return 0;
    return it->failures;
}

void SignInThrottle::charge(QHash<QString, Key>& keys, const QString& key, qint64 now)
{
    if (key.isEmpty())
        return;
    Key& entry = keys[key];
    if (now - entry.lastLetThroughMillis >= ForgetAfterMillis)
        entry.failures = 0;
    ++entry.failures;
    entry.lastLetThroughMillis = now;
    trimKeys(keys, now);
}

void SignInThrottle::uncharge(QHash<QString, Key>& keys, const QString& key)
{
    const auto it = keys.find(key);
    if (it != keys.end() && it->failures > 0)
        --it->failures;
}

void SignInThrottle::trimKeys(QHash<QString, Key>& keys, qint64 now)
{
    if (keys.size() <= MaxKeys)
        return;
    // Forgotten ones first, then the ones that delay nobody now; keys that
    // still delay someone stay, whatever they cost.
    keys.removeIf([now](const QHash<QString, Key>::iterator it) {
        return now - it->lastLetThroughMillis >= ForgetAfterMillis;
    });
    if (keys.size() <= MaxKeys)
        return;
    keys.removeIf([now](const QHash<QString, Key>::iterator it) {
        return it->lastLetThroughMillis + delayAfter(it->failures) <= now;
    });
}

void SignInThrottle::admit(
    const QString& userName, const QHostAddress& address, QObject* context, std::function<void(bool)> check)
{
    if (!context || !check)
        return;
    Waiting waiting { nameKey(userName), addressKey(address), QPointer<QObject>(context), std::move(check) };
    // Someone who signed in from this address before is not refused for
    // what others there send; the attacker cannot make a pair known.
    if (!waiting.addressKey.isEmpty() && !isKnownPair(waiting.nameKey, waiting.addressKey)) {
        const auto sameAddress = std::count_if(m_waiting.begin(), m_waiting.end(), [&](const Waiting& other) {
            return other.addressKey == waiting.addressKey && !isKnownPair(other.nameKey, other.addressKey);
        });
        if (sameAddress >= MaxWaitingPerAddress) {
            waiting.check(false);
            return;
        }
    }
    m_waiting.push_back(std::move(waiting));
    releaseDue();
}

void SignInThrottle::record(const QString& userName, const QHostAddress& address, Outcome outcome)
{
    const QString name = nameKey(userName);
    const QString addressKey = SignInThrottle::addressKey(address);
    switch (outcome) {
    case Outcome::Succeeded:
        m_names.remove(name);
        uncharge(m_addresses, addressKey);
        if (!addressKey.isEmpty()) {
            m_knownPairs.insert(pairKey(name, addressKey), now());
            if (m_knownPairs.size() > MaxKeys) {
                // The pairs that signed in longest ago go.
                QList<qint64> times = m_knownPairs.values();
                std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
                const qint64 median = times.at(times.size() / 2);
                m_knownPairs.removeIf(
                    [median](const QHash<QString, qint64>::iterator it) { return *it < median; });
            }
        }
        break;
    case Outcome::Failed:
        // Counted already when it was let through.
        break;
    case Outcome::Undecided:
        uncharge(m_names, name);
        uncharge(m_addresses, addressKey);
        break;
    }
    releaseDue();
}

qint64 SignInThrottle::waitMillis(const QString& userName, const QHostAddress& address) const
{
    const qint64 t = now();
    const Waiting probe { nameKey(userName), addressKey(address), QPointer<QObject>(), {} };
    return std::max<qint64>(0, openAt(probe, t) - t);
}

void SignInThrottle::releaseDue()
{
    // A check let through below may sign in at once and record, which calls
    // here again; the loop below sees its effect.
    if (m_releasing) {
        m_releaseAgain = true;
        return;
    }
    m_releasing = true;
    do {
        m_releaseAgain = false;
        for (;;) {
            const qint64 t = now();
            // Of the attempts that may go now: known pairs first, then the
            // addresses with fewer failures, then the earlier ones.
            auto best = m_waiting.end();
            std::tuple<bool, int> bestRank;
            for (auto it = m_waiting.begin(); it != m_waiting.end();) {
                if (!it->context) {
                    it = m_waiting.erase(it);
                    continue;
                }
                if (openAt(*it, t) <= t) {
                    const std::tuple<bool, int> rank(
                        !isKnownPair(it->nameKey, it->addressKey), addressFailures(it->addressKey, t));
                    if (best == m_waiting.end() || rank < bestRank) {
                        best = it;
                        bestRank = rank;
                    }
                }
                ++it;
            }
            if (best == m_waiting.end())
                break;
            Waiting chosen = std::move(*best);
            m_waiting.erase(best);
            charge(m_names, chosen.nameKey, t);
            charge(m_addresses, chosen.addressKey, t);
            if (chosen.context)
                chosen.check(true);
        }
    } while (m_releaseAgain);
    m_releasing = false;
    scheduleWake(now());
}

void SignInThrottle::scheduleWake(qint64 now)
{
    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const Waiting& waiting : m_waiting)
        earliest = std::min(earliest, openAt(waiting, now));
    if (earliest == std::numeric_limits<qint64>::max()) {
        m_wakeTimer.stop();
        return;
    }
    m_wakeTimer.start(int(std::clamp<qint64>(earliest - now, 0, MaxDelayMillis)));
}
