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
// A key is failing once FreeFailures of its attempts have failed (and
// until it is forgotten); an attempt is failing when its name is, or its
// address is and the pair is not known. An attempt that is not failing
// charges its address only when it fails, so that many people signing in
// from one address at once (an office behind one NAT address, all of it
// signing in again after a restart) do not delay each other; its name is
// charged as it goes, as every attempt's is.
//
// What may be pending (waiting, or let through and not yet recorded) is
// capped, and the two kinds of attempt have budgets of their own, so that
// a flood of failing ones never takes the place of one that is not:
// attempts that are not failing are queued, up to MaxPending of them,
// whatever their address or connection; when that budget is full, a
// newcomer from an address with fewer of them waiting takes the place of
// the latest attempt waiting from the address with the most. Failing
// attempts may be at most MaxPendingFailing, MaxWaitingPerAddress waiting
// per address and MaxPendingPerConnection pending per connection. An
// attempt shed by a cap is never checked: check(false) tells the caller to
// answer that the server is busy (something a client tries again), never
// that the password is wrong. At most MaxChecking attempts are let through
// at a time; the others wait their turn even when their keys would let
// them go, so the password checks behind the throttle never pile up (an
// attempt whose check waits on the directory server gives its place up
// meanwhile). Among those that may go, known pairs go first, then the
// attempts that are not failing, then the failing ones.
//
// Waiting attempts are kept in the order they become due (one timer for
// all); each attempt costs O(log n) to admit and to let through. Waiting
// holds no thread: the timer of the thread the throttle lives on lets
// attempts through. Main thread only.
//
// How a caller uses it:
//
//   throttle->admit(userName, peerAddress, context, [=](bool mayCheck) {
//       if (!mayCheck) { answer "busy, try again", without checking; return; }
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
    // The caps of failing attempts.
    static constexpr int MaxWaitingPerAddress = 32;
    static constexpr int MaxPendingPerConnection = 4;
    static constexpr int MaxPendingFailing = 256;
    // The cap of the attempts that are not failing.
    static constexpr int MaxPending = 1024;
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
    // check(false) when a cap sheds it: at once, or later when a newcomer
    // takes its place. Nothing runs once `context` (which must be given)
    // has been deleted. `connection` names the client connection for its
    // cap (a key no other connection ever has, see connectionKey); empty
    // counts none.
    void admit(const QString& userName, const QHostAddress& address, QObject* context,
        std::function<void(bool mayCheck)> check, const QByteArray& connection = QByteArray());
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
    // Pending attempts (waiting or checking) of failing keys, and of the
    // others.
    int failingPendingCount() const { return m_pendingFailing; }
    int cleanPendingCount() const { return m_pendingClean; }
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
    // A key for a connection object that no other object ever gets, also
    // one made later at the same place in memory: given on first use from
    // a counter of the process and kept as a property of the object. Empty
    // for null. Main thread only.
    static QByteArray connectionKey(QObject* connection);

private:
    struct Key
    {
        // What delays the key: attempts that failed or are still being
        // checked, and were charged to it.
        int failures = 0;
        // Attempts that failed: what makes the key a failing one.
        int failed = 0;
        qint64 lastLetThroughMillis = 0;
    };
    struct Waiting
    {
        QString nameKey;
        QString addressKey;
        // Failing when it came: counted against the caps of failing
        // attempts (its address's waiting ones, its connection's pending
        // ones) and their budget; else against the other budget, and
        // among its address's waiting ones that a newcomer may displace.
        bool failing = false;
        // How many of its address waited when it came: among attempts
        // otherwise alike, the first of each address go first.
        int aheadAtAddress = 0;
        QByteArray connection;
        QPointer<QObject> context;
        std::function<void(bool)> check;
    };
    struct Checking
    {
        QString nameKey;
        QString addressKey;
        QByteArray connection;
        QPointer<QObject> context;
        // Takes one of the MaxChecking places.
        bool hasPlace = true;
        // Counted in the failing attempts' budget and its connection's.
        bool failing = false;
        // Charged to its address as it went (else only when it fails).
        bool addressCharged = false;
    };
    // The order among attempts that may go: known pairs first, then those
    // that are not failing, then the failing ones; within each, the
    // addresses with fewer failures, then the attempts with fewer of their
    // address before them, then the earlier ones.
    using Rank = std::tuple<int, int, int, quint64>;

    qint64 now() const;
    // When the key lets the next attempt through; 0 for a fresh key.
    qint64 openAt(const QHash<QString, Key>& keys, const QString& key, qint64 now) const;
    qint64 dueAt(const QString& nameKey, const QString& addressKey, qint64 now) const;
    bool isKnownPair(const QString& nameKey, const QString& addressKey) const;
    bool isFailingKey(const QHash<QString, Key>& keys, const QString& key, qint64 now) const;
    bool isFailingAttempt(const QString& nameKey, const QString& addressKey, qint64 now) const;
    int addressFailures(const QString& addressKey, qint64 now) const;
    Rank rankOf(const Waiting& waiting, quint64 seq, qint64 now) const;
    void charge(QHash<QString, Key>& keys, const QString& key, qint64 now);
    // A failure recorded against a key (charged already or not).
    void markFailed(QHash<QString, Key>& keys, const QString& key, bool charged, qint64 now);
    void uncharge(QHash<QString, Key>& keys, const QString& key);
    void trimKeys(QHash<QString, Key>& keys, qint64 now);
    void trimKnownPairs();
    // Removes the entries of the oldest times until the table holds the
    // limit.
    template <typename Value, typename TimeOf>
    void removeOldest(QHash<QString, Value>& table, TimeOf timeOf) const;
    // Takes a waiting attempt out of its address's count of waiting ones.
    void uncountWaiting(const Waiting& waiting, quint64 seq);
    // Frees the budget an attempt took, waiting or checking.
    void uncountPending(bool failing, const QByteArray& connection);
    void countConnection(const QByteArray& connection, int delta);
    // When the budget of attempts that are not failing is full: makes room
    // for one from `addressKey` by shedding the latest waiting attempt of
    // the address with the most of them waiting, if that address has at
    // least two more than `addressKey`. Returns the shed attempt's check
    // (to be called with false once the throttle is consistent again), or
    // an empty function when nothing was shed.
    std::function<void(bool)> shedForNewcomer(const QString& addressKey);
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
    // Failing attempts waiting, per address.
    QHash<QString, int> m_waitingPerAddress;
    // The other waiting attempts, per address (by arrival), and the
    // addresses by how many of them wait there.
    QHash<QString, std::set<quint64>> m_cleanWaitingByAddress;
    std::set<std::pair<int, QString>> m_cleanCrowding;
    // Failing attempts pending, per connection.
    QHash<QByteArray, int> m_pendingPerConnection;
    int m_pendingFailing = 0;
    int m_pendingClean = 0;
    QMultiHash<QObject*, Checking> m_checking;
    // Those of m_checking that take a checking place.
    int m_placesTaken = 0;
    QTimer m_wakeTimer;
    bool m_releasing = false;
    bool m_releaseAgain = false;
};
