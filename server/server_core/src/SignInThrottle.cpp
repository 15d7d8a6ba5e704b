#include "SignInThrottle.h"

#include <QThread>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

namespace {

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

const char* const ConnectionKeyProperty = "halvetSignInConnectionKey";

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

QByteArray SignInThrottle::connectionKey(QObject* connection)
{
    if (!connection)
        return QByteArray();
    const QVariant kept = connection->property(ConnectionKeyProperty);
    if (kept.isValid())
        return kept.toByteArray();
    // Never the address of the object: a connection made after this one
    // ends may be placed where it was, and must not inherit its count.
    static std::atomic<quint64> lastKey { 0 };
    const QByteArray key = "c" + QByteArray::number(++lastKey);
    connection->setProperty(ConnectionKeyProperty, key);
    return key;
}

qint64 SignInThrottle::now() const
{
    return m_clock.nowMillis();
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

qint64 SignInThrottle::dueAt(const QString& nameKey, const QString& addressKey, qint64 now) const
{
    const qint64 byName = openAt(m_names, nameKey, now);
    if (isKnownPair(nameKey, addressKey))
        return byName;
    return std::max(byName, openAt(m_addresses, addressKey, now));
}

bool SignInThrottle::isKnownPair(const QString& nameKey, const QString& addressKey) const
{
    return !addressKey.isEmpty() && m_knownPairs.contains(pairKey(nameKey, addressKey));
}

bool SignInThrottle::isFailingKey(const QHash<QString, Key>& keys, const QString& key, qint64 now) const
{
    if (key.isEmpty())
        return false;
    const auto it = keys.constFind(key);
    return it != keys.constEnd() && now - it->lastLetThroughMillis < ForgetAfterMillis
        && it->failed >= FreeFailures;
}

bool SignInThrottle::isFailingAttempt(const QString& nameKey, const QString& addressKey, qint64 now) const
{
    // The owner, from a place he signed in from, is not taken for the one
    // guessing his name, nor for others guessing from his place.
    if (isKnownPair(nameKey, addressKey))
        return false;
    return isFailingKey(m_names, nameKey, now) || isFailingKey(m_addresses, addressKey, now);
}

int SignInThrottle::addressFailures(const QString& addressKey, qint64 now) const
{
    const auto it = m_addresses.constFind(addressKey);
    if (it == m_addresses.constEnd() || now - it->lastLetThroughMillis >= ForgetAfterMillis)
        return 0;
    return it->failures;
}

SignInThrottle::Rank SignInThrottle::rankOf(const Waiting& waiting, quint64 seq, qint64 now) const
{
    if (isKnownPair(waiting.nameKey, waiting.addressKey))
        return Rank(0, 0, 0, seq);
    return Rank(isFailingAttempt(waiting.nameKey, waiting.addressKey, now) ? 2 : 1,
        addressFailures(waiting.addressKey, now), waiting.aheadAtAddress, seq);
}

void SignInThrottle::charge(QHash<QString, Key>& keys, const QString& key, qint64 now)
{
    if (key.isEmpty())
        return;
    Key& entry = keys[key];
    if (now - entry.lastLetThroughMillis >= ForgetAfterMillis) {
        entry.failures = 0;
        entry.failed = 0;
    }
    ++entry.failures;
    entry.lastLetThroughMillis = now;
    trimKeys(keys, now);
}

void SignInThrottle::markFailed(QHash<QString, Key>& keys, const QString& key, bool charged, qint64 now)
{
    if (key.isEmpty())
        return;
    if (!charged)
        charge(keys, key, now);
    // Trimmed meanwhile (or just now): nothing left to mark.
    const auto it = keys.find(key);
    if (it != keys.end())
        ++it->failed;
}

void SignInThrottle::uncharge(QHash<QString, Key>& keys, const QString& key)
{
    const auto it = keys.find(key);
    if (it != keys.end() && it->failures > 0)
        --it->failures;
}

void SignInThrottle::trimKeys(QHash<QString, Key>& keys, qint64 now)
{
    if (keys.size() <= m_maxKeys + m_maxKeys / 4)
        return;
    // Forgotten ones first, then the ones that delay nobody now; then, when
    // that is not enough, the ones let through longest ago, delay or not:
    // the table's size is what keeps a flood of fresh keys bounded.
    keys.removeIf([now](const QHash<QString, Key>::iterator it) {
        return now - it->lastLetThroughMillis >= ForgetAfterMillis;
    });
    if (keys.size() <= m_maxKeys)
        return;
    keys.removeIf([now](const QHash<QString, Key>::iterator it) {
        return it->lastLetThroughMillis + delayAfter(it->failures) <= now;
    });
    if (keys.size() <= m_maxKeys)
        return;
    removeOldest(keys, [](const Key& key) { return key.lastLetThroughMillis; });
}

template <typename Value, typename TimeOf>
void SignInThrottle::removeOldest(QHash<QString, Value>& table, TimeOf timeOf) const
{
    qsizetype excess = table.size() - m_maxKeys;
    if (excess <= 0)
        return;
    std::vector<qint64> times;
    times.reserve(size_t(table.size()));
    for (const Value& value : std::as_const(table))
        times.push_back(timeOf(value));
    std::nth_element(times.begin(), times.begin() + (excess - 1), times.end());
    const qint64 cut = times[size_t(excess - 1)];
    // Everything older than the cut, then of those at the cut (a flood
    // shares its milliseconds) as many as are still too many.
    table.removeIf([&](const typename QHash<QString, Value>::iterator it) {
        if (timeOf(*it) < cut) {
            --excess;
            return true;
        }
        return false;
    });
    table.removeIf([&](const typename QHash<QString, Value>::iterator it) {
        if (excess > 0 && timeOf(*it) == cut) {
            --excess;
            return true;
        }
        return false;
    });
}

void SignInThrottle::trimKnownPairs()
{
    if (m_knownPairs.size() <= m_maxKeys + m_maxKeys / 4)
        return;
    // The pairs that signed in longest ago go.
    removeOldest(m_knownPairs, [](qint64 time) { return time; });
}

void SignInThrottle::countConnection(const QByteArray& connection, int delta)
{
    if (connection.isEmpty())
        return;
    const auto it = m_pendingPerConnection.find(connection);
    const int count = (it == m_pendingPerConnection.end() ? 0 : *it) + delta;
    if (count <= 0) {
        if (it != m_pendingPerConnection.end())
            m_pendingPerConnection.erase(it);
        return;
    }
    if (it == m_pendingPerConnection.end())
        m_pendingPerConnection.insert(connection, count);
    else
        *it = count;
}

void SignInThrottle::admit(const QString& userName, const QHostAddress& address, QObject* context,
    std::function<void(bool)> check, const QByteArray& connection)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!context || !check)
        return;
    Waiting waiting;
    waiting.nameKey = nameKey(userName);
    waiting.addressKey = addressKey(address);
    waiting.connection = connection;
    waiting.context = context;
    waiting.check = std::move(check);
    // Only attempts of names or addresses that keep failing are held to
    // the caps per address and per connection, and to a budget of their
    // own: whatever they send, the others keep theirs.
    waiting.failing = isFailingAttempt(waiting.nameKey, waiting.addressKey, now());
    const auto isRefused = [&] {
        if (!waiting.failing)
            return m_pendingClean >= MaxPending;
        return m_pendingFailing >= MaxPendingFailing
            || (!connection.isEmpty() && m_pendingPerConnection.value(connection) >= MaxPendingPerConnection)
            || (!waiting.addressKey.isEmpty()
                && m_waitingPerAddress.value(waiting.addressKey) >= MaxWaitingPerAddress);
    };
    std::function<void(bool)> shed;
    // Checks whose requester went without a record still hold their
    // places; they are let go before anyone is refused for them.
    if (isRefused()) {
        sweepAbandoned();
        if (isRefused()) {
            if (!waiting.failing)
                shed = shedForNewcomer(waiting.addressKey);
            if (!shed) {
                waiting.check(false);
                return;
            }
        }
    }
    const quint64 seq = ++m_nextSeq;
    if (waiting.failing) {
        ++m_pendingFailing;
        countConnection(connection, 1);
        if (!waiting.addressKey.isEmpty())
            waiting.aheadAtAddress = m_waitingPerAddress[waiting.addressKey]++;
    } else {
        ++m_pendingClean;
        std::set<quint64>& atAddress = m_cleanWaitingByAddress[waiting.addressKey];
        waiting.aheadAtAddress = int(atAddress.size());
        if (!atAddress.empty())
            m_cleanCrowding.erase({ int(atAddress.size()), waiting.addressKey });
        atAddress.insert(seq);
        m_cleanCrowding.emplace(int(atAddress.size()), waiting.addressKey);
    }
    m_timeline.emplace(dueAt(waiting.nameKey, waiting.addressKey, now()), seq);
    m_waiting.emplace(seq, std::move(waiting));
    if (shed)
        shed(false);
    releaseDue();
}

std::function<void(bool)> SignInThrottle::shedForNewcomer(const QString& addressKey)
{
    if (m_cleanCrowding.empty())
        return {};
    const auto mine = m_cleanWaitingByAddress.constFind(addressKey);
    const int waitingHere = mine == m_cleanWaitingByAddress.constEnd() ? 0 : int(mine->size());
    const auto [mostWaiting, crowded] = *m_cleanCrowding.rbegin();
    // Moving a place between two addresses that are about even gains no
    // one anything.
    if (waitingHere + 1 >= mostWaiting)
        return {};
    const quint64 seq = *m_cleanWaitingByAddress.constFind(crowded)->rbegin();
    const auto it = m_waiting.find(seq);
    Q_ASSERT(it != m_waiting.end());
    Waiting victim = std::move(it->second);
    m_waiting.erase(it);
    uncountWaiting(victim, seq);
    uncountPending(victim.failing, victim.connection);
    return [context = victim.context, check = std::move(victim.check)](bool mayCheck) {
        if (context)
            check(mayCheck);
    };
}

void SignInThrottle::record(QObject* context, Outcome outcome)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const auto it = m_checking.find(context);
    if (it == m_checking.end())
        return;
    const Checking checking = *it;
    m_checking.erase(it);
    applyOutcome(checking, outcome);
    releaseDue();
}

void SignInThrottle::leaveCheckingPlace(QObject* context)
{
    Q_ASSERT(QThread::currentThread() == thread());
    for (auto it = m_checking.find(context); it != m_checking.end() && it.key() == context; ++it) {
        if (it->hasPlace) {
            it->hasPlace = false;
            --m_placesTaken;
            releaseDue();
            return;
        }
    }
}

void SignInThrottle::applyOutcome(const Checking& checking, Outcome outcome)
{
    if (checking.hasPlace)
        --m_placesTaken;
    uncountPending(checking.failing, checking.connection);
    switch (outcome) {
    case Outcome::Succeeded:
        m_names.remove(checking.nameKey);
        if (checking.addressCharged)
            uncharge(m_addresses, checking.addressKey);
        if (!checking.addressKey.isEmpty()) {
            m_knownPairs.insert(pairKey(checking.nameKey, checking.addressKey), now());
            trimKnownPairs();
        }
        break;
    case Outcome::Failed: {
        // The name was charged when it was let through; the address then
        // only when it was failing already.
        const qint64 t = now();
        markFailed(m_names, checking.nameKey, true, t);
        markFailed(m_addresses, checking.addressKey, checking.addressCharged, t);
        break;
    }
    case Outcome::Undecided:
        uncharge(m_names, checking.nameKey);
        if (checking.addressCharged)
            uncharge(m_addresses, checking.addressKey);
        break;
    }
}

void SignInThrottle::uncountPending(bool failing, const QByteArray& connection)
{
    if (failing) {
        --m_pendingFailing;
        countConnection(connection, -1);
    } else {
        --m_pendingClean;
    }
}

void SignInThrottle::sweepAbandoned()
{
    std::vector<Checking> abandoned;
    m_checking.removeIf([&](const QMultiHash<QObject*, Checking>::iterator it) {
        if (it->context)
            return false;
        abandoned.push_back(*it);
        return true;
    });
    for (const Checking& checking : abandoned)
        applyOutcome(checking, Outcome::Undecided);
}

qint64 SignInThrottle::waitMillis(const QString& userName, const QHostAddress& address) const
{
    const qint64 t = now();
    return std::max<qint64>(0, dueAt(nameKey(userName), addressKey(address), t) - t);
}

void SignInThrottle::uncountWaiting(const Waiting& waiting, quint64 seq)
{
    if (waiting.failing) {
        if (waiting.addressKey.isEmpty())
            return;
        const auto count = m_waitingPerAddress.find(waiting.addressKey);
        if (count != m_waitingPerAddress.end() && --*count <= 0)
            m_waitingPerAddress.erase(count);
        return;
    }
    const auto atAddress = m_cleanWaitingByAddress.find(waiting.addressKey);
    if (atAddress == m_cleanWaitingByAddress.end() || atAddress->erase(seq) == 0)
        return;
    const int left = int(atAddress->size());
    m_cleanCrowding.erase({ left + 1, waiting.addressKey });
    if (left > 0)
        m_cleanCrowding.emplace(left, waiting.addressKey);
    else
        m_cleanWaitingByAddress.erase(atAddress);
}

void SignInThrottle::releaseDue()
{
    Q_ASSERT(QThread::currentThread() == thread());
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
            // What the timeline says is due now is looked at again: a key
            // charged since it was placed may have moved it later.
            while (!m_timeline.empty() && m_timeline.begin()->first <= t) {
                const quint64 seq = m_timeline.begin()->second;
                m_timeline.erase(m_timeline.begin());
                const auto it = m_waiting.find(seq);
                if (it == m_waiting.end())
                    continue;
                const qint64 due = dueAt(it->second.nameKey, it->second.addressKey, t);
                if (due > t)
                    m_timeline.emplace(due, seq);
                else
                    m_ready.insert(rankOf(it->second, seq, t));
            }
            if (m_ready.empty())
                break;
            if (m_placesTaken >= MaxChecking) {
                sweepAbandoned();
                if (m_placesTaken >= MaxChecking)
                    break;
            }
            const Rank placed = *m_ready.begin();
            const quint64 seq = std::get<3>(placed);
            m_ready.erase(m_ready.begin());
            const auto it = m_waiting.find(seq);
            if (it == m_waiting.end())
                continue;
            // Its place among the ready ones as it is now: its address may
            // have failed since, and others would then go first.
            const Rank rank = rankOf(it->second, seq, t);
            if (rank != placed && !m_ready.empty() && *m_ready.begin() < rank) {
                m_ready.insert(rank);
                continue;
            }
            if (!it->second.context) {
                // Its requester has gone: dropped without a check.
                uncountWaiting(it->second, seq);
                uncountPending(it->second.failing, it->second.connection);
                m_waiting.erase(it);
                continue;
            }
            // Another attempt of one of its keys may have gone since it was
            // found due.
            const qint64 due = dueAt(it->second.nameKey, it->second.addressKey, t);
            if (due > t) {
                m_timeline.emplace(due, seq);
                continue;
            }
            uncountWaiting(it->second, seq);
            Waiting chosen = std::move(it->second);
            m_waiting.erase(it);
            // An address that has not been failing is charged only when
            // this attempt fails: the many who sign in from one place at
            // once do not wait for each other.
            const bool chargeAddress = isFailingKey(m_addresses, chosen.addressKey, t)
                && !isKnownPair(chosen.nameKey, chosen.addressKey);
            charge(m_names, chosen.nameKey, t);
            if (chargeAddress)
                charge(m_addresses, chosen.addressKey, t);
            m_checking.insert(chosen.context.data(),
                Checking { chosen.nameKey, chosen.addressKey, chosen.connection, chosen.context, true,
                    chosen.failing, chargeAddress });
            ++m_placesTaken;
            chosen.check(true);
        }
    } while (m_releaseAgain);
    m_releasing = false;
    scheduleWake(now());
}

void SignInThrottle::scheduleWake(qint64 now)
{
    if (m_timeline.empty()) {
        m_wakeTimer.stop();
        return;
    }
    m_wakeTimer.start(int(std::clamp<qint64>(m_timeline.begin()->first - now, 0, MaxDelayMillis)));
}
