#pragma once

#include "MillisClock.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <tuple>

// Makes password guessing slow without ever locking an account, and keeps a
// flood of sign-ins from costing the server more than a bounded amount of
// memory and work. Every sign-in attempt that checks a password (the client
// protocol's login, the Web API's login and Basic credentials, a user's
// change of his own password) passes through one throttle, keyed twice: by
// the user name, against guessing one account from many places, and by the
// client's address, against trying many accounts from one place.
//
// Per key, an attempt counts as failed from the moment it is let through
// until its outcome says otherwise. The first FreeFailures attempts of a key
// go through at once; after that each next attempt waits for the key:
// FirstDelayMillis after the last one let through, doubling with every
// further failure up to MaxDelayMillis. Attempts waiting for the same key
// are let through one at a time, so sending many at once gains nothing.
// A success resets the user name's count and makes the pair of name and
// address a known one, which the address's count no longer delays (the
// name's still does); so an office behind one address is not slowed by
// someone else's guessing there, and the owner of a guessed account, coming
// from a known place, goes first when the name is next let through. A key
// without an attempt for ForgetAfterMillis starts afresh.
//
// What may be pending (waiting, or let through and not yet recorded) is
// capped: MaxWaitingPerAddress waiting per address (a known pair does not
// count there), MaxPendingPerConnection per connection, MaxPending in all,
// of which the last ReservedForKnownPairs only for known pairs; an attempt
// beyond a cap is refused unchecked, which the caller answers as a wrong
// password. At most MaxChecking attempts are let through at a time; the
// others wait their turn even when their keys would let them go, so the
// password checks behind the throttle never pile up (an attempt whose check
// waits on the directory server gives its place up meanwhile).
//
// Waiting attempts are kept in the order they become due (one timer for
// all); each attempt costs O(log n) to admit and to let through. Waiting
// holds no thread: the timer of the thread the throttle lives on lets
// attempts through. Main thread only.
//
// How a caller uses it:
//
//   throttle->admit(userName, peerAddress, context, [=](bool mayCheck) {
//       if (!mayCheck) { refuse as a wrong password, without checking; return; }
//       ...check the password, later if need be, then:
//       throttle->record(context, ok ? SignInThrottle::Outcome::Succeeded
//                                    : SignInThrottle::Outcome::Failed);
//       ...answer...
//   }, connection);
//
// `check` may run before admit returns. Every attempt that got mayCheck true
// must be followed by one record with the same context; an outcome that says
// nothing about the password (the directory server unreachable) is
// Undecided. An attempt whose context is deleted before its record counts as
// Undecided.
class SignInThrottle : public QObject
{
    Q_OBJECT

public:
    static constexpr int FreeFailures = 4;
    static constexpr qint64 FirstDelayMillis = 500;
    static constexpr qint64 MaxDelayMillis = 10000;
    static constexpr qint64 ForgetAfterMillis = 15 * 60 * 1000;
    static constexpr int MaxWaitingPerAddress = 32;
    static constexpr int MaxPendingPerConnection = 4;
    static constexpr int MaxPending = 1024;
    static constexpr int ReservedForKnownPairs = 128;
    // Few: each is a slow password check on the workers, and an attempt
    // let through waits behind the others in their queue.
    static constexpr int MaxChecking = 16;
    // Keys (names and addresses each) and known pairs kept at most; beyond,
    // the forgotten ones go first, then the ones that delay nobody, then the
    // oldest. Trimming waits until a table is a quarter over, so that each
    // pass removes many at once.
    static constexpr int MaxKeys = 100000;

    enum class Outcome
    {
        Succeeded,
        Failed,
        Undecided
    };

    explicit SignInThrottle(QObject* parent = nullptr);
    ~SignInThrottle() override;

    // Lets an attempt through when it may check the password: runs
    // check(true) then (at once or later, from the event loop), or
    // check(false) at once when a cap refuses it. Nothing runs once
    // `context` (which must be given) has been deleted. `connection`
    // identifies the client connection for its cap; null counts none.
    void admit(const QString& userName, const QHostAddress& address, QObject* context,
        std::function<void(bool mayCheck)> check, const void* connection = nullptr);
    // The outcome of the attempt of `context` that was let through; nothing
    // when it has none.
    void record(QObject* context, Outcome outcome);
    // The check of the attempt of `context` now waits on another server (the
    // directory) rather than on this one's workers: its place among those
    // checking goes to the next attempt. It stays pending until its record.
    void leaveCheckingPlace(QObject* context);

    // How long an attempt of this name from this address would wait now,
    // were nothing waiting before it.
    qint64 waitMillis(const QString& userName, const QHostAddress& address) const;
    // Attempts waiting to be let through.
    int waitingCount() const { return int(m_waiting.size()); }
    // Attempts let through and not yet recorded (whether or not they still
    // take a checking place).
    int checkingCount() const { return int(m_checking.size()); }
    // Keys kept (names and addresses) and known pairs.
    int keyCount() const { return int(m_names.size() + m_addresses.size() + m_knownPairs.size()); }

    // Lets through what may go now; the throttle's timer calls it.
    void releaseDue();
    // A clock in milliseconds in place of the system's monotonic one, for
    // tests; the timer still uses real time, so tests call releaseDue.
    void setClock(MillisClock::Source source) { m_clock.setSource(std::move(source)); }
    // Another limit than MaxKeys, for tests.
    void setKeyLimitForTest(int maxKeys) { m_maxKeys = std::max(1, maxKeys); }
    int keyLimit() const { return m_maxKeys; }

    // The key an address counts under: IPv4 as is (also when mapped into
    // IPv6), IPv6 by its /64 network, which one client can change at will.
    // Empty for a null address, which only the name then counts.
    static QString addressKey(const QHostAddress& address);
    // The key a user name counts under: trimmed and case-folded, so that
    // spellings of one account count together.
    static QString nameKey(const QString& userName);

private:
    struct Key
    {
        int failures = 0;
        qint64 lastLetThroughMillis = 0;
    };
    struct Waiting
    {
        QString nameKey;
        QString addressKey;
        // Counted in its address's waiting attempts: not a known pair.
        bool countsForAddress = false;
        // How many of its address waited when it came: among attempts
        // otherwise alike, the first of each address go first.
        int aheadAtAddress = 0;
        const void* connection = nullptr;
        QPointer<QObject> context;
        std::function<void(bool)> check;
    };
    struct Checking
    {
        QString nameKey;
        QString addressKey;
        const void* connection = nullptr;
        QPointer<QObject> context;
        // Takes one of the MaxChecking places.
        bool hasPlace = true;
    };
    // The order among attempts that may go: known pairs first, then the
    // addresses with fewer failures, then the attempts with fewer of their
    // address before them, then the earlier ones.
    using Rank = std::tuple<bool, int, int, quint64>;

    qint64 now() const;
    // When the key lets the next attempt through; 0 for a fresh key.
    qint64 openAt(const QHash<QString, Key>& keys, const QString& key, qint64 now) const;
    qint64 dueAt(const QString& nameKey, const QString& addressKey, qint64 now) const;
    bool isKnownPair(const QString& nameKey, const QString& addressKey) const;
    int addressFailures(const QString& addressKey, qint64 now) const;
    Rank rankOf(const Waiting& waiting, quint64 seq, qint64 now) const;
    void charge(QHash<QString, Key>& keys, const QString& key, qint64 now);
    void uncharge(QHash<QString, Key>& keys, const QString& key);
    void trimKeys(QHash<QString, Key>& keys, qint64 now);
    void trimKnownPairs();
    // Removes the entries of the oldest times until the table holds the
    // limit.
    template <typename Value, typename TimeOf>
    void removeOldest(QHash<QString, Value>& table, TimeOf timeOf) const;
    // Takes a waiting attempt out of its address's count of waiting ones.
    void uncountWaiting(const Waiting& waiting);
    void countConnection(const void* connection, int delta);
    void applyOutcome(const Checking& checking, Outcome outcome);
    // Ends the checks whose context has gone without a record.
    void sweepAbandoned();
    void scheduleWake(qint64 now);

    MillisClock m_clock { MillisClock::Monotonic };
    int m_maxKeys = MaxKeys;
    QHash<QString, Key> m_names;
    QHash<QString, Key> m_addresses;
    // Name key, a NUL, address key -> when the pair last signed in.
    QHash<QString, qint64> m_knownPairs;
    // Waiting attempts by arrival.
    std::map<quint64, Waiting> m_waiting;
    quint64 m_nextSeq = 0;
    // Waiting attempts not yet found due, by when they are due (as far as
    // known: an attempt found due is looked at again before it goes).
    std::set<std::pair<qint64, quint64>> m_timeline;
    // Waiting attempts found due, best first.
    std::set<Rank> m_ready;
    QHash<QString, int> m_waitingPerAddress;
    QHash<const void*, int> m_pendingPerConnection;
    QMultiHash<QObject*, Checking> m_checking;
    // Those of m_checking that take a checking place.
    int m_placesTaken = 0;
    QTimer m_wakeTimer;
    bool m_releasing = false;
    bool m_releaseAgain = false;
};
