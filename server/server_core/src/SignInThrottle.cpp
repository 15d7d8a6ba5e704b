#include "SignInThrottle.h"

#include <QDataStream>
#include <QDebug>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <exception>
#include <vector>

namespace {

QString pairKeyOf(const QString& nameKey, const QString& addressKey)
{
    return nameKey + QChar(0) + addressKey;
}

const char* const ConnectionKeyProperty = "halvetSignInConnectionKey";

// The form of savedPlaces: this mark and version, the count, then each
// place's name key and address key, oldest first.
constexpr quint32 PlacesMark = 0x48535031; // "HSP1"

} // namespace

// ---- Window

void SignInThrottle::Window::add(qint64 at, const QString& tag)
{
    forget(at);
    // A clock a test set back still keeps the events in order.
    auto place = m_events.end();
    while (place != m_events.begin() && std::prev(place)->first > at)
        --place;
    m_events.insert(place, { at, tag });
}

int SignInThrottle::Window::removeTagged(const QString& tag)
{
    const auto from = std::remove_if(
        m_events.begin(), m_events.end(), [&](const auto& event) { return event.second == tag; });
    const int removed = int(m_events.end() - from);
    m_events.erase(from, m_events.end());
    return removed;
}

bool SignInThrottle::Window::removeOne(qint64 at, const QString& tag)
{
    const auto it = std::find_if(m_events.begin(), m_events.end(),
        [&](const auto& event) { return event.first == at && event.second == tag; });
    if (it == m_events.end())
        return false;
    m_events.erase(it);
    return true;
}

int SignInThrottle::Window::count(qint64 now) const
{
    // The events are in time order: the recent ones are the last ones.
    const auto firstRecent = std::partition_point(
        m_events.begin(), m_events.end(), [&](const auto& event) { return !isRecent(event.first, now); });
    return int(m_events.end() - firstRecent);
}

void SignInThrottle::Window::forget(qint64 now)
{
    while (!m_events.empty() && !isRecent(m_events.front().first, now))
        m_events.pop_front();
}

// ---- Keys and times

SignInThrottle::SignInThrottle(QObject* parent)
    : QObject(parent)
    , m_saveTimer(this)
    , m_wakeTimer(this)
{
    m_wakeTimer.setSingleShot(true);
    connect(&m_wakeTimer, &QTimer::timeout, this, &SignInThrottle::releaseDue);
    m_saveTimer.setSingleShot(true);
    connect(&m_saveTimer, &QTimer::timeout, this, &SignInThrottle::savePlacesIfChanged);
}

SignInThrottle::~SignInThrottle()
{
    // Nothing may answer from here on: the watches go first.
    for (auto& [seq, attempt] : m_attempts) {
        disconnect(attempt.contextWatch);
        disconnect(attempt.requesterWatch);
    }
    try {
        savePlacesIfChanged();
    } catch (const std::exception& error) {
        qWarning() << "Cannot save the known sign-in places:" << error.what();
    }
}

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

qint64 SignInThrottle::delayAfter(int failures)
{
    if (failures < FreeFailures)
        return 0;
    const int doublings = std::min(failures - FreeFailures, 20);
    return std::min(MaxDelayMillis, FirstDelayMillis << doublings);
}

qint64 SignInThrottle::openAt(qint64 lastLetThrough, int failures)
{
    return failures < FreeFailures ? 0 : lastLetThrough + delayAfter(failures);
}

bool SignInThrottle::isPlaceKnown(const QString& nameKey, const QString& addressKey) const
{
    if (addressKey.isEmpty())
        return false;
    const auto places = m_places.constFind(nameKey);
    return places != m_places.constEnd() && places->contains(addressKey);
}

bool SignInThrottle::isKnownPlace(const QString& userName, const QHostAddress& address) const
{
    return isPlaceKnown(nameKey(userName), addressKey(address));
}

int SignInThrottle::addressExcess(const QString& addressKey, qint64 now) const
{
    const auto it = m_addresses.constFind(addressKey);
    if (it == m_addresses.constEnd())
        return 0;
    return std::max(0, it->failedNames.count(now) - it->signedInNames.count(now));
}

bool SignInThrottle::isAddressFailing(const QString& addressKey, qint64 now) const
{
    return addressExcess(addressKey, now) >= FreeFailures;
}

qint64 SignInThrottle::nameOpensAt(const QString& nameKey, qint64 now) const
{
    const auto it = m_names.constFind(nameKey);
    return it == m_names.constEnd() ? 0 : openAt(it->lastLetThrough, it->failures.count(now) + it->checking);
}

qint64 SignInThrottle::pairOpensAt(const QString& pairKey, qint64 now) const
{
    const auto it = m_pairs.constFind(pairKey);
    return it == m_pairs.constEnd() ? 0 : openAt(it->lastLetThrough, it->failures.count(now) + it->checking);
}

qint64 SignInThrottle::addressOpensAt(const QString& addressKey, qint64 now) const
{
    const auto it = m_addresses.constFind(addressKey);
    if (it == m_addresses.constEnd())
        return 0;
    const int excess = addressExcess(addressKey, now);
    // Not failing: nothing from here waits for the address.
    if (excess < FreeFailures)
        return 0;
    return openAt(it->lastLetThrough, excess + it->checking);
}

qint64 SignInThrottle::dueAt(const Attempt& attempt, qint64 now) const
{
    const qint64 byPair = pairOpensAt(attempt.pairKey, now);
    // The owner, from a place he signed in from, is not taken for the one
    // guessing his name, nor for others guessing from his place.
    if (attempt.fromKnownPlace)
        return byPair;
    return std::max({ byPair, nameOpensAt(attempt.nameKey, now), addressOpensAt(attempt.addressKey, now) });
}

SignInThrottle::Priority SignInThrottle::priorityOf(const Attempt& attempt, quint64 seq, qint64 now) const
{
    Priority priority;
    priority.tier = attempt.fromKnownPlace ? 0 : attempt.budget == Budget::Open ? 1 : 2;
    const auto pair = m_pairs.constFind(attempt.pairKey);
    priority.failures = (pair == m_pairs.constEnd() ? 0 : pair->failures.count(now))
        + addressExcess(attempt.addressKey, now);
    priority.aheadAtAddress = attempt.aheadAtAddress;
    priority.seq = seq;
    return priority;
}

bool SignInThrottle::isSuspect(const Attempt& attempt, qint64 now) const
{
    const auto pair = m_pairs.constFind(attempt.pairKey);
    if (pair != m_pairs.constEnd() && pair->failures.count(now) >= FreeFailures)
        return true;
    if (attempt.fromKnownPlace)
        return false;
    // The attempts of the name being checked or waiting count as failures
    // already: a burst of guesses meets the caps before its failures are in.
    const auto name = m_names.constFind(attempt.nameKey);
    return name != m_names.constEnd()
        && name->failures.count(now) + name->checking + int(name->waiting.size()) >= FreeFailures;
}

bool SignInThrottle::isRefused(const Attempt& attempt) const
{
    if (attempt.budget == Budget::Open)
        return m_pendingOpen >= MaxPending;
    if (m_pendingSuspect >= MaxPendingSuspect)
        return true;
    if (!attempt.connection.isEmpty()
        && m_suspectPerConnection.value(attempt.connection) >= MaxPendingPerConnection)
        return true;
    const auto address = m_addresses.constFind(attempt.addressKey);
    if (address != m_addresses.constEnd() && int(address->suspectWaiting.size()) >= MaxWaitingPerAddress)
        return true;
    const auto name = m_names.constFind(attempt.nameKey);
    if (name == m_names.constEnd())
        return false;
    const auto suspectWaiting = std::count_if(name->waiting.begin(), name->waiting.end(),
        [&](quint64 seq) { return m_attempts.at(seq).budget == Budget::Suspect; });
    return suspectWaiting >= MaxWaitingPerName;
}

// ---- Admission

void SignInThrottle::admit(const QString& userName, const QHostAddress& address, QObject* context,
    std::function<void(bool)> check, const QByteArray& connection, QObject* requester)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!context || !check)
        return;
    const qint64 t = now();
    Attempt attempt;
    attempt.nameKey = nameKey(userName);
    attempt.addressKey = addressKey(address);
    attempt.pairKey = pairKeyOf(attempt.nameKey, attempt.addressKey);
    attempt.connection = connection;
    attempt.context = context;
    attempt.contextKey = context;
    attempt.answer = std::move(check);
    attempt.fromKnownPlace = isPlaceKnown(attempt.nameKey, attempt.addressKey);
    attempt.budget = isSuspect(attempt, t) ? Budget::Suspect : Budget::Open;
    std::function<void(bool)> displaced;
    if (isRefused(attempt)) {
        if (attempt.budget == Budget::Open)
            displaced = displaceForNewcomer(attempt.addressKey);
        if (!displaced) {
            attempt.answer(false);
            return;
        }
    }

    const quint64 seq = ++m_lastSeq;
    if (!attempt.fromKnownPlace)
        m_names[attempt.nameKey].waiting.insert(seq);
    m_pairs[attempt.pairKey].waiting.insert(seq);
    if (!attempt.addressKey.isEmpty()) {
        AddressState& state = m_addresses[attempt.addressKey];
        if (attempt.budget == Budget::Open) {
            attempt.aheadAtAddress = int(state.openWaiting.size());
            setOpenWaiting(attempt.addressKey, state.openWaiting, seq, true);
        } else {
            attempt.aheadAtAddress = int(state.suspectWaiting.size());
            state.suspectWaiting.insert(seq);
        }
    }
    if (attempt.budget == Budget::Open) {
        ++m_pendingOpen;
    } else {
        ++m_pendingSuspect;
        countConnection(attempt.connection, 1);
    }
    attempt.contextWatch = connect(context, &QObject::destroyed, this, [this, seq] { onContextGone(seq); });
    if (requester) {
        attempt.requesterWatch
            = connect(requester, &QObject::destroyed, this, [this, seq] { onRequesterGone(seq); });
    }
    Attempt& kept = m_attempts.emplace(seq, std::move(attempt)).first->second;
    m_byContext.insert(context, seq);
    placeWaiting(seq, kept, t);
    trimKeys();
    if (displaced)
        displaced(false);
    releaseDue();
}

void SignInThrottle::placeWaiting(quint64 seq, Attempt& attempt, qint64 now)
{
    const qint64 due = dueAt(attempt, now);
    if (due <= now) {
        attempt.isReady = true;
        attempt.readyAs = priorityOf(attempt, seq, now);
        m_ready.insert(attempt.readyAs);
    } else {
        attempt.isReady = false;
        attempt.dueAt = due;
        m_due.emplace(due, seq);
    }
}

void SignInThrottle::setOpenWaiting(
    const QString& addressKey, std::set<quint64>& waiting, quint64 seq, bool add)
{
    const int before = int(waiting.size());
    if (add)
        waiting.insert(seq);
    else
        waiting.erase(seq);
    const int after = int(waiting.size());
    if (before == after)
        return;
    if (before > 0)
        m_openCrowding.erase({ before, addressKey });
    if (after > 0)
        m_openCrowding.emplace(after, addressKey);
}

void SignInThrottle::countConnection(const QByteArray& connection, int delta)
{
    if (connection.isEmpty())
        return;
    const int count = m_suspectPerConnection.value(connection) + delta;
    if (count <= 0)
        m_suspectPerConnection.remove(connection);
    else
        m_suspectPerConnection.insert(connection, count);
}

std::function<void(bool)> SignInThrottle::displaceForNewcomer(const QString& addressKey)
{
    if (m_openCrowding.empty())
        return {};
    const auto mine = m_addresses.constFind(addressKey);
    const int waitingHere = mine == m_addresses.constEnd() ? 0 : int(mine->openWaiting.size());
    const auto [mostWaiting, crowded] = *m_openCrowding.rbegin();
    // Moving a place between two addresses that are about even gains no
    // one anything.
    if (waitingHere + 1 >= mostWaiting)
        return {};
    const quint64 seq = *m_addresses.constFind(crowded)->openWaiting.rbegin();
    Attempt& victim = m_attempts.at(seq);
    unlistWaiting(seq, victim);
    uncountBudget(victim);
    Attempt taken = take(seq);
    forgetIdleKeys(taken.nameKey, taken.addressKey, taken.pairKey);
    return [context = taken.context, answer = std::move(taken.answer)](bool mayCheck) {
        if (context)
            answer(mayCheck);
    };
}

void SignInThrottle::unlistWaiting(quint64 seq, Attempt& attempt)
{
    Q_ASSERT(attempt.stage == Stage::Waiting);
    if (attempt.isReady)
        m_ready.erase(attempt.readyAs);
    else
        m_due.erase({ attempt.dueAt, seq });
    attempt.isReady = false;
    if (!attempt.fromKnownPlace) {
        if (const auto name = m_names.find(attempt.nameKey); name != m_names.end())
            name->waiting.erase(seq);
    }
    if (const auto pair = m_pairs.find(attempt.pairKey); pair != m_pairs.end())
        pair->waiting.erase(seq);
    if (const auto address = m_addresses.find(attempt.addressKey); address != m_addresses.end()) {
        if (attempt.budget == Budget::Open)
            setOpenWaiting(attempt.addressKey, address->openWaiting, seq, false);
        else
            address->suspectWaiting.erase(seq);
    }
}

void SignInThrottle::uncountBudget(const Attempt& attempt)
{
    if (attempt.budget == Budget::Open) {
        --m_pendingOpen;
    } else {
        --m_pendingSuspect;
        countConnection(attempt.connection, -1);
    }
}

SignInThrottle::Attempt SignInThrottle::take(quint64 seq)
{
    const auto it = m_attempts.find(seq);
    Q_ASSERT(it != m_attempts.end());
    Attempt attempt = std::move(it->second);
    m_attempts.erase(it);
    disconnect(attempt.contextWatch);
    disconnect(attempt.requesterWatch);
    // The context may be gone: its entry is found by the pointer it had.
    m_byContext.remove(attempt.contextKey, seq);
    return attempt;
}

// ---- Letting through and outcomes

void SignInThrottle::letThrough(quint64 seq, Attempt& attempt, qint64 now)
{
    Q_UNUSED(seq);
    attempt.stage = Stage::Checking;
    ++m_checking;
    PairState& pair = m_pairs[attempt.pairKey];
    ++pair.checking;
    pair.lastLetThrough = now;
    if (!attempt.fromKnownPlace) {
        NameState& name = m_names[attempt.nameKey];
        ++name.checking;
        name.lastLetThrough = now;
        if (!attempt.addressKey.isEmpty()) {
            // An address that is not failing is charged only when the
            // attempt fails: the many who sign in from one place at once
            // do not wait for each other.
            const bool failing = isAddressFailing(attempt.addressKey, now);
            AddressState& address = m_addresses[attempt.addressKey];
            address.lastLetThrough = now;
            if (failing) {
                ++address.checking;
                attempt.addressCharged = true;
            }
        }
    }
    // The answer may record at once, which ends the attempt: it is called
    // from here, not from the attempt.
    const auto answer = std::move(attempt.answer);
    attempt.answer = nullptr;
    answer(true);
}

void SignInThrottle::record(QObject* context, Outcome outcome)
{
    Q_ASSERT(QThread::currentThread() == thread());
    for (auto it = m_byContext.constFind(context); it != m_byContext.constEnd() && it.key() == context;
         ++it) {
        if (m_attempts.at(it.value()).stage != Stage::Waiting) {
            finish(it.value(), outcome);
            releaseDue();
            return;
        }
    }
}

void SignInThrottle::finish(quint64 seq, Outcome outcome)
{
    Attempt& attempt = m_attempts.at(seq);
    Q_ASSERT(attempt.stage != Stage::Waiting);
    const qint64 t = now();
    const qint64 nameBefore = nameOpensAt(attempt.nameKey, t);
    const qint64 pairBefore = pairOpensAt(attempt.pairKey, t);
    const qint64 addressBefore = addressOpensAt(attempt.addressKey, t);
    switch (attempt.stage) {
    case Stage::Waiting:
        break;
    case Stage::Checking:
        --m_checking;
        uncountBudget(attempt);
        break;
    case Stage::DirectoryWaiting:
        m_directoryQueue.erase({ !attempt.fromKnownPlace, seq });
        break;
    case Stage::DirectoryBinding:
        --m_directoryBinding;
        break;
    }
    if (const auto pair = m_pairs.find(attempt.pairKey); pair != m_pairs.end())
        --pair->checking;
    if (!attempt.fromKnownPlace) {
        if (const auto name = m_names.find(attempt.nameKey); name != m_names.end())
            --name->checking;
    }
    if (attempt.addressCharged) {
        if (const auto address = m_addresses.find(attempt.addressKey); address != m_addresses.end())
            --address->checking;
    }
    applyOutcome(attempt, outcome, t);
    const Attempt taken = take(seq);
    // What the outcome freed: those waiting for these keys may go earlier.
    if (nameOpensAt(taken.nameKey, t) < nameBefore)
        retime(m_names.value(taken.nameKey).waiting, t);
    if (pairOpensAt(taken.pairKey, t) < pairBefore)
        retime(m_pairs.value(taken.pairKey).waiting, t);
    if (addressOpensAt(taken.addressKey, t) < addressBefore) {
        const auto address = m_addresses.constFind(taken.addressKey);
        if (address != m_addresses.constEnd()) {
            retime(address->openWaiting, t);
            retime(address->suspectWaiting, t);
        }
    }
    forgetIdleKeys(taken.nameKey, taken.addressKey, taken.pairKey);
}

void SignInThrottle::applyOutcome(const Attempt& attempt, Outcome outcome, qint64 now)
{
    if (outcome == Outcome::Undecided)
        return;
    PairState& pair = m_pairs[attempt.pairKey];
    AddressState* address = attempt.addressKey.isEmpty() ? nullptr : &m_addresses[attempt.addressKey];
    if (outcome == Outcome::Succeeded) {
        // The pair's own failures are taken back wherever they counted.
        pair.failures.clear();
        if (const auto name = m_names.find(attempt.nameKey); name != m_names.end())
            name->failures.removeTagged(attempt.addressKey);
        if (!address)
            return;
        if (pair.countedFailedAt != 0 && isRecent(pair.countedFailedAt, now))
            address->failedNames.removeOne(pair.countedFailedAt, attempt.nameKey);
        pair.countedFailedAt = 0;
        if (pair.countedSignedInAt == 0 || !isRecent(pair.countedSignedInAt, now)) {
            address->signedInNames.add(now, attempt.nameKey);
            pair.countedSignedInAt = now;
        }
        rememberPlace(attempt.nameKey, attempt.addressKey);
        return;
    }
    pair.failures.add(now);
    if (attempt.fromKnownPlace)
        return;
    m_names[attempt.nameKey].failures.add(now, attempt.addressKey);
    // Once per name in the window: one user's typos count once here.
    if (address && (pair.countedFailedAt == 0 || !isRecent(pair.countedFailedAt, now))) {
        address->failedNames.add(now, attempt.nameKey);
        pair.countedFailedAt = now;
    }
}

void SignInThrottle::retime(const std::set<quint64>& seqs, qint64 now)
{
    for (const quint64 seq : seqs) {
        Attempt& attempt = m_attempts.at(seq);
        if (attempt.stage != Stage::Waiting || attempt.isReady)
            continue;
        const qint64 due = dueAt(attempt, now);
        if (due >= attempt.dueAt)
            continue;
        m_due.erase({ attempt.dueAt, seq });
        attempt.dueAt = due;
        m_due.emplace(due, seq);
    }
}

void SignInThrottle::checkWithDirectory(QObject* context, std::function<void(bool)> bind)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!context || !bind)
        return;
    quint64 seq = 0;
    for (auto it = m_byContext.constFind(context); it != m_byContext.constEnd() && it.key() == context;
         ++it) {
        if (m_attempts.at(it.value()).stage == Stage::Checking) {
            seq = it.value();
            break;
        }
    }
    if (seq == 0) {
        bind(false);
        return;
    }
    Attempt& attempt = m_attempts.at(seq);
    --m_checking;
    uncountBudget(attempt);
    attempt.stage = Stage::DirectoryWaiting;
    attempt.answer = std::move(bind);
    m_directoryQueue.insert({ !attempt.fromKnownPlace, seq });
    if (int(m_directoryQueue.size()) > MaxDirectoryWaiting) {
        // The last in the queue's order: the newcomer itself, unless it is
        // from a known place and another is not.
        const quint64 shed = m_directoryQueue.rbegin()->seq;
        const auto answer = std::move(m_attempts.at(shed).answer);
        finish(shed, Outcome::Undecided);
        answer(false);
    }
    releaseDue();
}

// ---- Attempts whose requester or context went

void SignInThrottle::onContextGone(quint64 seq)
{
    const auto it = m_attempts.find(seq);
    if (it == m_attempts.end())
        return;
    if (it->second.stage == Stage::Waiting) {
        // Dropped without a check; nobody is left to answer.
        unlistWaiting(seq, it->second);
        uncountBudget(it->second);
        const Attempt taken = take(seq);
        forgetIdleKeys(taken.nameKey, taken.addressKey, taken.pairKey);
    } else {
        finish(seq, Outcome::Undecided);
    }
    // Not from inside the deletion: the others go on the next turn.
    m_wakeTimer.start(0);
}

void SignInThrottle::onRequesterGone(quint64 seq)
{
    const auto it = m_attempts.find(seq);
    if (it == m_attempts.end())
        return;
    Attempt& attempt = it->second;
    const QPointer<QObject> context = attempt.context;
    std::function<void(bool)> answer;
    if (attempt.stage == Stage::Waiting) {
        unlistWaiting(seq, attempt);
        uncountBudget(attempt);
        Attempt taken = take(seq);
        forgetIdleKeys(taken.nameKey, taken.addressKey, taken.pairKey);
        answer = std::move(taken.answer);
    } else if (attempt.stage == Stage::DirectoryWaiting) {
        answer = std::move(attempt.answer);
        finish(seq, Outcome::Undecided);
    } else {
        // Being checked: that runs to its end and is recorded.
        disconnect(attempt.requesterWatch);
        return;
    }
    // Told from the event loop, not from inside the deletion; and only
    // while the throttle lives, since whoever waits may rely on the server
    // that owns it (a requester also goes when the server goes down).
    QMetaObject::invokeMethod(
        this,
        [context, answer] {
            if (context)
                answer(false);
        },
        Qt::QueuedConnection);
    m_wakeTimer.start(0);
}

// ---- Releasing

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
            while (!m_due.empty() && m_due.begin()->first <= t) {
                const quint64 seq = m_due.begin()->second;
                m_due.erase(m_due.begin());
                Attempt& attempt = m_attempts.at(seq);
                attempt.isReady = true;
                attempt.readyAs = {};
                const qint64 due = dueAt(attempt, t);
                if (due > t) {
                    attempt.isReady = false;
                    attempt.dueAt = due;
                    m_due.emplace(due, seq);
                } else {
                    attempt.readyAs = priorityOf(attempt, seq, t);
                    m_ready.insert(attempt.readyAs);
                }
            }
            if (m_ready.empty() || m_checking >= MaxChecking)
                break;
            const Priority placed = *m_ready.begin();
            Attempt& attempt = m_attempts.at(placed.seq);
            // Another attempt of one of its keys may have gone since it was
            // found due.
            const qint64 due = dueAt(attempt, t);
            if (due > t) {
                m_ready.erase(m_ready.begin());
                attempt.isReady = false;
                attempt.dueAt = due;
                m_due.emplace(due, placed.seq);
                continue;
            }
            // Its place among the ready ones as it is now: its pair or its
            // address may have failed since, and others would then go first.
            const Priority current = priorityOf(attempt, placed.seq, t);
            if (current != placed && std::next(m_ready.begin()) != m_ready.end()
                && *std::next(m_ready.begin()) < current) {
                m_ready.erase(m_ready.begin());
                attempt.readyAs = current;
                m_ready.insert(current);
                continue;
            }
            unlistWaiting(placed.seq, attempt);
            letThrough(placed.seq, attempt, t);
        }
        while (m_directoryBinding < MaxDirectoryChecks && !m_directoryQueue.empty())
            startDirectoryBind();
    } while (m_releaseAgain);
    m_releasing = false;
    scheduleWake();
}

void SignInThrottle::startDirectoryBind()
{
    const quint64 seq = m_directoryQueue.begin()->seq;
    m_directoryQueue.erase(m_directoryQueue.begin());
    Attempt& attempt = m_attempts.at(seq);
    attempt.stage = Stage::DirectoryBinding;
    ++m_directoryBinding;
    const auto bind = std::move(attempt.answer);
    attempt.answer = nullptr;
    bind(true);
}

void SignInThrottle::scheduleWake()
{
    if (m_due.empty()) {
        m_wakeTimer.stop();
        return;
    }
    m_wakeTimer.start(int(std::clamp<qint64>(m_due.begin()->first - now(), 0, MaxDelayMillis)));
}

qint64 SignInThrottle::waitMillis(const QString& userName, const QHostAddress& address) const
{
    const qint64 t = now();
    Attempt probe;
    probe.nameKey = nameKey(userName);
    probe.addressKey = addressKey(address);
    probe.pairKey = pairKeyOf(probe.nameKey, probe.addressKey);
    probe.fromKnownPlace = isPlaceKnown(probe.nameKey, probe.addressKey);
    return std::max<qint64>(0, dueAt(probe, t) - t);
}

// ---- Keys kept

void SignInThrottle::forgetIdleKeys(const QString& nameKey, const QString& addressKey, const QString& pairKey)
{
    const qint64 t = now();
    if (const auto name = m_names.find(nameKey); name != m_names.end()) {
        name->failures.forget(t);
        if (name->waiting.empty() && name->checking == 0 && name->failures.isEmpty())
            m_names.erase(name);
    }
    if (const auto address = m_addresses.find(addressKey); address != m_addresses.end()) {
        address->failedNames.forget(t);
        address->signedInNames.forget(t);
        if (address->openWaiting.empty() && address->suspectWaiting.empty() && address->checking == 0
            && address->failedNames.isEmpty() && address->signedInNames.isEmpty())
            m_addresses.erase(address);
    }
    if (const auto pair = m_pairs.find(pairKey); pair != m_pairs.end()) {
        pair->failures.forget(t);
        // A pair counted in its address in the window is kept, so that it
        // counts there once.
        const bool counted = (pair->countedFailedAt != 0 && isRecent(pair->countedFailedAt, t))
            || (pair->countedSignedInAt != 0 && isRecent(pair->countedSignedInAt, t));
        if (pair->waiting.empty() && pair->checking == 0 && pair->failures.isEmpty() && !counted)
            m_pairs.erase(pair);
    }
}

namespace {

// Removes from the table, when it holds more than a quarter over `limit`,
// what holds no pending attempt: first what has nothing left in the window,
// then, the oldest first, what is not failing, and last what is failing,
// until the table holds `limit`. `rank` gives 0, 1 or 2 for those, -1 for
// an entry that must stay; `last` when an entry was last let through.
template <typename State, typename Rank, typename Last>
void trimTable(QHash<QString, State>& table, int limit, Rank rank, Last last)
{
    if (table.size() <= limit + limit / 4)
        return;
    std::vector<std::pair<std::pair<int, qint64>, QString>> candidates;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const int r = rank(*it);
        if (r >= 0)
            candidates.push_back({ { r, last(*it) }, it.key() });
    }
    const qsizetype excess = std::min<qsizetype>(table.size() - limit, qsizetype(candidates.size()));
    if (excess <= 0)
        return;
    std::nth_element(candidates.begin(), candidates.begin() + (excess - 1), candidates.end());
    const auto cut = candidates[size_t(excess - 1)].first;
    qsizetype removed = 0;
    for (const auto& [order, key] : candidates) {
        if (order < cut && removed < excess) {
            table.remove(key);
            ++removed;
        }
    }
    for (const auto& [order, key] : candidates) {
        if (order == cut && removed < excess) {
            table.remove(key);
            ++removed;
        }
    }
}

} // namespace

void SignInThrottle::trimKeys()
{
    const qint64 t = now();
    trimTable(
        m_names, m_maxKeys,
        [&](const NameState& name) {
            if (!name.waiting.empty() || name.checking > 0)
                return -1;
            const int failures = name.failures.count(t);
            return failures == 0 ? 0 : failures < FreeFailures ? 1 : 2;
        },
        [](const NameState& name) { return name.lastLetThrough; });
    trimTable(
        m_pairs, m_maxKeys,
        [&](const PairState& pair) {
            if (!pair.waiting.empty() || pair.checking > 0)
                return -1;
            const int failures = pair.failures.count(t);
            return failures == 0 ? 0 : failures < FreeFailures ? 1 : 2;
        },
        [](const PairState& pair) { return pair.lastLetThrough; });
    trimTable(
        m_addresses, m_maxKeys,
        [&](const AddressState& address) {
            if (!address.openWaiting.empty() || !address.suspectWaiting.empty() || address.checking > 0)
                return -1;
            const int failed = address.failedNames.count(t);
            const int excess = std::max(0, failed - address.signedInNames.count(t));
            return failed == 0 ? 0 : excess < FreeFailures ? 1 : 2;
        },
        [](const AddressState& address) { return address.lastLetThrough; });
}

// ---- Known places

void SignInThrottle::rememberPlace(const QString& nameKey, const QString& addressKey)
{
    QHash<QString, quint64>& places = m_places[nameKey];
    const quint64 stamp = ++m_lastPlaceStamp;
    const auto known = places.find(addressKey);
    if (known != places.end()) {
        *known = stamp;
        return;
    }
    places.insert(addressKey, stamp);
    ++m_placeCount;
    if (places.size() > MaxPlacesPerName) {
        // The place this name signed in from longest ago.
        const auto oldest = std::min_element(places.begin(), places.end());
        places.erase(oldest);
        --m_placeCount;
    }
    trimPlaces();
    placesChanged();
}

void SignInThrottle::trimPlaces()
{
    if (m_placeCount <= m_maxKeys + m_maxKeys / 4)
        return;
    std::vector<quint64> stamps;
    stamps.reserve(size_t(m_placeCount));
    for (const auto& places : std::as_const(m_places)) {
        for (const quint64 stamp : places)
            stamps.push_back(stamp);
    }
    const size_t excess = size_t(m_placeCount - m_maxKeys);
    std::nth_element(stamps.begin(), stamps.begin() + ptrdiff_t(excess - 1), stamps.end());
    // Stamps are unique: everything up to the cut goes.
    const quint64 cut = stamps[excess - 1];
    for (auto name = m_places.begin(); name != m_places.end();) {
        name->removeIf([&](const QHash<QString, quint64>::iterator it) {
            if (it.value() > cut)
                return false;
            --m_placeCount;
            return true;
        });
        if (name->isEmpty())
            name = m_places.erase(name);
        else
            ++name;
    }
}

void SignInThrottle::placesChanged()
{
    m_placesChanged = true;
    if (m_savePlaces && !m_saveTimer.isActive())
        m_saveTimer.start(SavePlacesAfterMillis);
}

QByteArray SignInThrottle::savedPlaces() const
{
    std::vector<std::pair<quint64, std::pair<QString, QString>>> places;
    places.reserve(size_t(m_placeCount));
    for (auto name = m_places.cbegin(); name != m_places.cend(); ++name) {
        for (auto address = name->cbegin(); address != name->cend(); ++address)
            places.push_back({ address.value(), { name.key(), address.key() } });
    }
    std::sort(places.begin(), places.end());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << PlacesMark << quint32(places.size());
    for (const auto& [stamp, place] : places)
        out << place.first << place.second;
    return bytes;
}

bool SignInThrottle::restorePlaces(const QByteArray& bytes)
{
    m_places.clear();
    m_placeCount = 0;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 mark = 0;
    quint32 count = 0;
    in >> mark >> count;
    if (in.status() != QDataStream::Ok || mark != PlacesMark)
        return false;
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        QString address;
        in >> name >> address;
        if (in.status() != QDataStream::Ok) {
            m_places.clear();
            m_placeCount = 0;
            return false;
        }
        if (address.isEmpty())
            continue;
        QHash<QString, quint64>& places = m_places[name];
        if (!places.contains(address))
            ++m_placeCount;
        places.insert(address, ++m_lastPlaceStamp);
        if (places.size() > MaxPlacesPerName) {
            places.erase(std::min_element(places.begin(), places.end()));
            --m_placeCount;
        }
        trimPlaces();
    }
    m_placesChanged = false;
    return true;
}

void SignInThrottle::setPlacesSaver(std::function<void(const QByteArray&)> save)
{
    m_savePlaces = std::move(save);
    if (m_savePlaces && m_placesChanged && !m_saveTimer.isActive())
        m_saveTimer.start(SavePlacesAfterMillis);
}

void SignInThrottle::savePlacesIfChanged()
{
    if (!m_placesChanged || !m_savePlaces)
        return;
    m_placesChanged = false;
    m_saveTimer.stop();
    m_savePlaces(savedPlaces());
}

// ---- Consistency

bool SignInThrottle::isConsistent(QString* fault) const
{
    const auto failWith = [&](const QString& text) {
        if (fault)
            *fault = text;
        return false;
    };
    // Each attempt once: where its stage says it is, and what it adds to
    // the counts; then each key's sets, whose members must be attempts that
    // name it, as many as there are such attempts.
    int open = 0;
    int suspect = 0;
    int checking = 0;
    int binding = 0;
    int waiting = 0;
    int waitingOfNames = 0;
    int waitingWithAddress = 0;
    int directoryWaiting = 0;
    QHash<QByteArray, int> perConnection;
    QHash<QString, int> nameChecking;
    QHash<QString, int> pairChecking;
    QHash<QString, int> addressChecking;
    for (const auto& entry : m_attempts) {
        const quint64 seq = entry.first;
        const Attempt& attempt = entry.second;
        const auto which = [&](const char* what) {
            return QStringLiteral("attempt %1 (%2): %3").arg(seq).arg(attempt.nameKey, QLatin1String(what));
        };
        const bool inDue = !attempt.isReady && m_due.count({ attempt.dueAt, seq }) > 0;
        const bool inReady
            = attempt.isReady && attempt.readyAs.seq == seq && m_ready.count(attempt.readyAs) > 0;
        const bool inDirectory = m_directoryQueue.count({ !attempt.fromKnownPlace, seq }) > 0;
        if (attempt.stage == Stage::Waiting) {
            ++waiting;
            waitingOfNames += attempt.fromKnownPlace ? 0 : 1;
            waitingWithAddress += attempt.addressKey.isEmpty() ? 0 : 1;
            if (inDue == inReady)
                return failWith(which("waiting, but not in exactly one of due and ready"));
            if (inDirectory)
                return failWith(which("waiting, and in the directory's queue"));
        } else {
            if (inDue || inReady)
                return failWith(which("let through, and still waiting"));
            if ((attempt.stage == Stage::DirectoryWaiting) != inDirectory)
                return failWith(which("in the directory's queue unlike its stage"));
            if (!attempt.fromKnownPlace) {
                ++nameChecking[attempt.nameKey];
                if (!m_names.contains(attempt.nameKey))
                    return failWith(which("its name is gone"));
            }
            ++pairChecking[attempt.pairKey];
            if (attempt.addressCharged)
                ++addressChecking[attempt.addressKey];
        }
        checking += attempt.stage == Stage::Checking ? 1 : 0;
        binding += attempt.stage == Stage::DirectoryBinding ? 1 : 0;
        directoryWaiting += attempt.stage == Stage::DirectoryWaiting ? 1 : 0;
        if (attempt.stage == Stage::Waiting || attempt.stage == Stage::Checking) {
            if (attempt.budget == Budget::Open) {
                ++open;
            } else {
                ++suspect;
                if (!attempt.connection.isEmpty())
                    ++perConnection[attempt.connection];
            }
        }
        if (!m_byContext.contains(attempt.contextKey, seq))
            return failWith(which("not found by its context"));
    }
    if (int(m_due.size() + m_ready.size()) != waiting)
        return failWith(QStringLiteral("%1 due and %2 ready for %3 waiting")
                            .arg(m_due.size())
                            .arg(m_ready.size())
                            .arg(waiting));
    if (int(m_directoryQueue.size()) != directoryWaiting)
        return failWith(QStringLiteral("the directory's queue holds %1 for %2")
                            .arg(m_directoryQueue.size())
                            .arg(directoryWaiting));
    if (m_byContext.size() != qsizetype(m_attempts.size()))
        return failWith(QStringLiteral("%1 context entries for %2 attempts")
                            .arg(m_byContext.size())
                            .arg(m_attempts.size()));
    if (open != m_pendingOpen || suspect != m_pendingSuspect)
        return failWith(QStringLiteral("budgets count %1 open and %2 suspect, attempts hold %3 and %4")
                            .arg(m_pendingOpen)
                            .arg(m_pendingSuspect)
                            .arg(open)
                            .arg(suspect));
    if (checking != m_checking || binding != m_directoryBinding)
        return failWith(QStringLiteral("places count %1 checking and %2 binding, attempts hold %3 and %4")
                            .arg(m_checking)
                            .arg(m_directoryBinding)
                            .arg(checking)
                            .arg(binding));
    if (perConnection != m_suspectPerConnection)
        return failWith(QStringLiteral("the connections' counts differ from their attempts"));
    if (m_pendingOpen > MaxPending || m_pendingSuspect > MaxPendingSuspect || m_checking > MaxChecking
        || m_directoryBinding > MaxDirectoryChecks || int(m_directoryQueue.size()) > MaxDirectoryWaiting)
        return failWith(QStringLiteral("a cap is passed"));

    // A key's waiting set: every member a waiting attempt of that key.
    const auto members = [&](const std::set<quint64>& seqs, const auto& isOf) {
        for (const quint64 seq : seqs) {
            const auto it = m_attempts.find(seq);
            if (it == m_attempts.end() || it->second.stage != Stage::Waiting || !isOf(it->second))
                return -1;
        }
        return int(seqs.size());
    };
    // Most keys hold no attempt (they only remember failures): those are
    // passed over at once, and the keys charged must be as many as the
    // attempts charge.
    int listed = 0;
    int charged = 0;
    for (auto it = m_names.cbegin(), end = m_names.cend(); it != end; ++it) {
        const NameState& name = it.value();
        if (name.waiting.empty() && name.checking == 0)
            continue;
        const int count = members(
            name.waiting, [&](const Attempt& a) { return !a.fromKnownPlace && a.nameKey == it.key(); });
        if (count < 0 || name.checking != nameChecking.value(it.key()))
            return failWith(QStringLiteral("name %1: its counts differ from its attempts").arg(it.key()));
        listed += count;
        charged += name.checking > 0 ? 1 : 0;
    }
    if (listed != waitingOfNames || charged != nameChecking.size())
        return failWith(QStringLiteral("names list %1 waiting of %2, %3 checking of %4")
                            .arg(listed)
                            .arg(waitingOfNames)
                            .arg(charged)
                            .arg(nameChecking.size()));
    listed = 0;
    charged = 0;
    for (auto it = m_pairs.cbegin(), end = m_pairs.cend(); it != end; ++it) {
        const PairState& pair = it.value();
        if (pair.waiting.empty() && pair.checking == 0)
            continue;
        const int count = members(pair.waiting, [&](const Attempt& a) { return a.pairKey == it.key(); });
        if (count < 0 || pair.checking != pairChecking.value(it.key()))
            return failWith(QStringLiteral("a pair of %1: its counts differ from its attempts")
                                .arg(it.key().section(QChar(0), 0, 0)));
        listed += count;
        charged += pair.checking > 0 ? 1 : 0;
    }
    if (listed != waiting || charged != pairChecking.size())
        return failWith(QStringLiteral("pairs list %1 waiting of %2, %3 checking of %4")
                            .arg(listed)
                            .arg(waiting)
                            .arg(charged)
                            .arg(pairChecking.size()));
    listed = 0;
    charged = 0;
    int crowded = 0;
    for (auto it = m_addresses.cbegin(), end = m_addresses.cend(); it != end; ++it) {
        const AddressState& address = it.value();
        if (address.openWaiting.empty() && address.suspectWaiting.empty() && address.checking == 0)
            continue;
        const int openCount = members(address.openWaiting,
            [&](const Attempt& a) { return a.budget == Budget::Open && a.addressKey == it.key(); });
        const int suspectCount = members(address.suspectWaiting,
            [&](const Attempt& a) { return a.budget == Budget::Suspect && a.addressKey == it.key(); });
        if (openCount < 0 || suspectCount < 0 || address.checking != addressChecking.value(it.key()))
            return failWith(QStringLiteral("address %1: its counts differ from its attempts").arg(it.key()));
        if (openCount > 0) {
            if (m_openCrowding.count({ openCount, it.key() }) == 0)
                return failWith(QStringLiteral("address %1: not among the crowded").arg(it.key()));
            ++crowded;
        }
        listed += openCount + suspectCount;
        charged += address.checking > 0 ? 1 : 0;
    }
    if (listed != waitingWithAddress || charged != addressChecking.size())
        return failWith(QStringLiteral("addresses list %1 waiting of %2, %3 charged of %4")
                            .arg(listed)
                            .arg(waitingWithAddress)
                            .arg(charged)
                            .arg(addressChecking.size()));
    if (crowded != int(m_openCrowding.size()))
        return failWith(
            QStringLiteral("%1 addresses crowded, %2 listed").arg(crowded).arg(m_openCrowding.size()));
    int places = 0;
    for (auto it = m_places.cbegin(); it != m_places.cend(); ++it) {
        if (it->isEmpty() || it->size() > MaxPlacesPerName)
            return failWith(QStringLiteral("name %1 has %2 known places").arg(it.key()).arg(it->size()));
        places += int(it->size());
    }
    if (places != m_placeCount)
        return failWith(QStringLiteral("%1 known places counted as %2").arg(places).arg(m_placeCount));
    return true;
}
