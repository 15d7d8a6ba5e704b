#pragma once

#include "MillisClock.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <utility>

// Makes password guessing slow without ever locking an account, and keeps a
// flood of sign-ins from costing the server more than a bounded amount of
// memory and work. Every sign-in attempt that checks a password (the client
// protocol's login, the Web API's login and Basic credentials, a user's
// change of his own password) passes through one throttle.
//
// What it counts, each within the last WindowMillis (a sliding window: a
// failure counts for that long after it, and no longer):
// - per user name, the failures of attempts that did not come from a known
//   place, against guessing one account from many places;
// - per pair of name and address (the "place"), all its failures: a user's
//   own typos slow that user from that address, and nobody else;
// - per address, the names that failed there (once each, and only names not
//   known there) against the names that signed in there: an address is
//   failing while its failed names outnumber its signed-in ones by
//   FreeFailures, against trying many accounts from one place. So a few
//   typos in an office behind one address slow nobody else there.
// A success clears its pair's failures, also where they counted for the
// name and the address, and makes the place known. Known places are kept
// (MaxPlacesPerName per name, MaxKeys in all) and survive a restart through
// setPlacesSaver and restorePlaces; the counts start afresh.
//
// Per key, an attempt counts as failed from the moment it is let through
// until its outcome says otherwise. The first FreeFailures of a key go
// through at once; after that each next attempt waits for the key:
// FirstDelayMillis after the last one let through, doubling with every
// further failure up to MaxDelayMillis. An attempt from a known place waits
// only for its pair; any other for its name, its pair and, while the
// address is failing, its address. So the owner of a guessed account, from a
// place he signed in from before, does not wait for the guesses.
//
// An attempt is suspect when it comes, and stays in that budget, when its
// pair has FreeFailures failures, or it is not from a known place and its
// name has that many failures and attempts pending (a burst of guesses
// meets the caps as the failures do). Suspect attempts meet caps:
// MaxWaitingPerName and MaxWaitingPerAddress waiting, MaxPendingPerConnection
// pending per connection and MaxPendingSuspect in all. The other attempts
// (open) are queued, up to MaxPending; when that budget is full, a newcomer
// from an address with fewer waiting takes the place of the latest one
// waiting from the address with the most (it needs two fewer: when every
// address has about as many, the newcomer is the one refused). An attempt
// refused or displaced is never checked: check(false) tells the caller to
// answer that the server is busy (something a client tries again), never
// that the password is wrong.
//
// At most MaxChecking attempts are let through at a time; among those that
// may go, those from known places go first, then open ones, then suspect
// ones; within each, the fewest failures of pair and address, then the
// first of each address, then the earliest. An attempt whose check goes to
// the directory server (checkWithDirectory) leaves both its checking place
// and its budget for a queue of its own: at most MaxDirectoryChecks binds at
// a time and MaxDirectoryWaiting waiting. An attempt whose requester (its
// client's connection or request) goes while it waits is dropped unchecked.
//
// Waiting attempts are kept in the order they become due (one timer for
// all); admitting and letting through cost O(log n). Waiting holds no
// thread. Main thread only.
//
// How a caller uses it:
//
//   throttle->admit(userName, peerAddress, context, [=](bool mayCheck) {
//       if (!mayCheck) { answer "busy, try again", without checking; return; }
//       ...check the password, later if need be, then:
//       throttle->record(context, ok ? SignInThrottle::Outcome::Succeeded
//                                    : SignInThrottle::Outcome::Failed);
//       ...answer...
//   }, connectionKey, requester);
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
    // How far back every count looks: failures, and names signed in.
    static constexpr qint64 WindowMillis = 15 * 60 * 1000;
    // The caps of suspect attempts.
    static constexpr int MaxWaitingPerName = 8;
    static constexpr int MaxWaitingPerAddress = 32;
    static constexpr int MaxPendingPerConnection = 4;
    static constexpr int MaxPendingSuspect = 256;
    // The cap of open attempts.
    static constexpr int MaxPending = 1024;
    // Few: each is a slow password check on the workers, and an attempt
    // let through waits behind the others in their queue.
    static constexpr int MaxChecking = 16;
    // Directory checks: binds at a time, and waiting for one.
    static constexpr int MaxDirectoryChecks = 8;
    static constexpr int MaxDirectoryWaiting = 256;
    // Keys (names, addresses, pairs) and known places kept at most; beyond,
    // the forgotten ones go first, then the ones not failing, the oldest
    // first, and failing ones last. Trimming waits until a table is a
    // quarter over, so that each pass removes many at once.
    static constexpr int MaxKeys = 100000;
    static constexpr int MaxPlacesPerName = 32;
    // How soon a new known place is saved.
    static constexpr int SavePlacesAfterMillis = 60000;

    enum class Outcome
    {
        Succeeded,
        Failed,
        Undecided
    };

    explicit SignInThrottle(QObject* parent = nullptr);
    // Saves the known places when they changed since the last save.
    ~SignInThrottle() override;

    // Lets an attempt through when it may check the password: runs
    // check(true) then (at once or later, from the event loop), or
    // check(false) when a cap refuses it (at once), when a newcomer takes
    // its place, or when `requester` is deleted before it was let through
    // (later, from the event loop). Nothing runs once `context` (which must
    // be given) has been deleted. `connection` names the client connection
    // for its cap (a key no other connection ever has, see connectionKey);
    // empty counts none. `requester`, when given, is what waits for the
    // answer (the connection, the request); null watches nothing.
    void admit(const QString& userName, const QHostAddress& address, QObject* context,
        std::function<void(bool mayCheck)> check, const QByteArray& connection = QByteArray(),
        QObject* requester = nullptr);
    // The outcome of the attempt of `context` that was let through; nothing
    // when it has none.
    void record(QObject* context, Outcome outcome);
    // The attempt of `context`, let through, checks its password with the
    // directory server rather than on this one's workers: it gives up its
    // checking place and its budget, and waits for a bind of its own (those
    // from known places first). bind(true) when it may bind, at once or
    // later; bind(false) when the directory's queue is full (a newcomer from
    // a known place takes the place of the latest other one), or its
    // requester goes first: the attempt has ended then, as Undecided, and
    // is not recorded. An attempt not let through: bind(false) at once.
    // Nothing runs once `context` has been deleted.
    void checkWithDirectory(QObject* context, std::function<void(bool mayBind)> bind);

    // How long an attempt of this name from this address would wait now,
    // were nothing waiting before it.
    qint64 waitMillis(const QString& userName, const QHostAddress& address) const;
    // Attempts waiting to be let through.
    int waitingCount() const { return int(m_due.size() + m_ready.size()); }
    // Attempts let through and not yet recorded (checked here, waiting for
    // the directory or checked there).
    int checkingCount() const { return int(m_attempts.size()) - waitingCount(); }
    // Pending attempts (waiting or checking here) in each budget.
    int suspectPendingCount() const { return m_pendingSuspect; }
    int openPendingCount() const { return m_pendingOpen; }
    // Directory checks waiting for a bind, and binding.
    int directoryWaitingCount() const { return int(m_directoryQueue.size()); }
    int directoryBindingCount() const { return m_directoryBinding; }
    // Keys kept (names, addresses, pairs) and known places.
    int keyCount() const { return int(m_names.size() + m_addresses.size() + m_pairs.size()) + m_placeCount; }
    int knownPlaceCount() const { return m_placeCount; }
    bool isKnownPlace(const QString& userName, const QHostAddress& address) const;

    // Checks that the counters agree with the attempts they count and that
    // every pending attempt is in exactly one place; on the first fault
    // found, false with what it is in `fault`. Costs O(n): for tests.
    bool isConsistent(QString* fault = nullptr) const;

    // The known places, oldest sign-in first, in a form restorePlaces reads.
    QByteArray savedPlaces() const;
    // Takes the known places of savedPlaces in place of the ones kept; false
    // (and none kept) when the bytes are no such form.
    bool restorePlaces(const QByteArray& bytes);
    // Where the known places are saved: SavePlacesAfterMillis after a place
    // is added or dropped, and at the end, when they changed. Null saves
    // nothing.
    void setPlacesSaver(std::function<void(const QByteArray&)> save);
    // Saves now when the places changed since the last save.
    void savePlacesIfChanged();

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
    // Events of the last WindowMillis, oldest first, each with a tag naming
    // where it came from (so that a pair's success can take its own back).
    class Window
    {
    public:
        void add(qint64 at, const QString& tag = QString());
        // Removes the events of the tag; how many.
        int removeTagged(const QString& tag);
        // Removes the one event of the tag at that time; false when none.
        bool removeOne(qint64 at, const QString& tag);
        void clear() { m_events.clear(); }
        int count(qint64 now) const;
        // Drops what has left the window.
        void forget(qint64 now);
        bool isEmpty() const { return m_events.empty(); }

    private:
        std::deque<std::pair<qint64, QString>> m_events;
    };

    enum class Budget
    {
        Open,
        Suspect
    };
    enum class Stage
    {
        // In m_due or m_ready.
        Waiting,
        // Let through: holds one of MaxChecking.
        Checking,
        // In m_directoryQueue.
        DirectoryWaiting,
        // Holds one of MaxDirectoryChecks.
        DirectoryBinding
    };
    // The order among waiting attempts that may go: lower first.
    struct Priority
    {
        // 0 from a known place, 1 open, 2 suspect.
        int tier = 0;
        // Of its pair and its address, now.
        int failures = 0;
        // Waiting at its address (in its budget) when it came.
        int aheadAtAddress = 0;
        quint64 seq = 0;
        auto operator<=>(const Priority&) const = default;
    };
    // The order in the directory's queue.
    struct DirectoryTurn
    {
        bool fromOtherPlace = false;
        quint64 seq = 0;
        auto operator<=>(const DirectoryTurn&) const = default;
    };
    struct Attempt
    {
        QString nameKey;
        QString addressKey;
        QString pairKey;
        QByteArray connection;
        QPointer<QObject> context;
        // The context's address, its key in m_byContext also once it is gone.
        QObject* contextKey = nullptr;
        // What admit or checkWithDirectory was given to call.
        std::function<void(bool)> answer;
        Budget budget = Budget::Open;
        Stage stage = Stage::Waiting;
        // Fixed when it came: its place was known then. Such an attempt
        // waits only for its pair and charges nothing else.
        bool fromKnownPlace = false;
        // Charged to its address when let through (it was failing then).
        bool addressCharged = false;
        int aheadAtAddress = 0;
        // Waiting: in m_ready under readyAs, else in m_due at dueAt.
        bool isReady = false;
        qint64 dueAt = 0;
        Priority readyAs;
        QMetaObject::Connection contextWatch;
        QMetaObject::Connection requesterWatch;
    };
    struct NameState
    {
        // Failures of attempts not from a known place, tagged by address.
        Window failures;
        // Let through and not recorded, not from a known place.
        int checking = 0;
        qint64 lastLetThrough = 0;
        // Waiting, not from a known place.
        std::set<quint64> waiting;
    };
    struct AddressState
    {
        // Tagged by name: once per name in the window, names not known here.
        Window failedNames;
        Window signedInNames;
        // Let through while the address was failing, not recorded.
        int checking = 0;
        qint64 lastLetThrough = 0;
        std::set<quint64> openWaiting;
        std::set<quint64> suspectWaiting;
    };
    struct PairState
    {
        Window failures;
        // When it last counted in its address's failed names, and signed-in
        // names; 0 for never.
        qint64 countedFailedAt = 0;
        qint64 countedSignedInAt = 0;
        int checking = 0;
        qint64 lastLetThrough = 0;
        std::set<quint64> waiting;
    };

    qint64 now() const;
    static bool isRecent(qint64 at, qint64 now) { return at > now - WindowMillis; }
    static qint64 delayAfter(int failures);
    // When a key with `failures` lets the next attempt through; 0: now.
    static qint64 openAt(qint64 lastLetThrough, int failures);

    bool isPlaceKnown(const QString& nameKey, const QString& addressKey) const;
    // Failed names beyond those signed in, at the address.
    int addressExcess(const QString& addressKey, qint64 now) const;
    bool isAddressFailing(const QString& addressKey, qint64 now) const;
    qint64 nameOpensAt(const QString& nameKey, qint64 now) const;
    qint64 pairOpensAt(const QString& pairKey, qint64 now) const;
    qint64 addressOpensAt(const QString& addressKey, qint64 now) const;
    qint64 dueAt(const Attempt& attempt, qint64 now) const;
    Priority priorityOf(const Attempt& attempt, quint64 seq, qint64 now) const;
    bool isSuspect(const Attempt& attempt, qint64 now) const;
    bool isRefused(const Attempt& attempt) const;

    // Takes a waiting attempt out of m_due or m_ready, and of the keys'
    // waiting sets and the budget's counts.
    void unlistWaiting(quint64 seq, Attempt& attempt);
    // Frees what a pending attempt takes in its budget.
    void uncountBudget(const Attempt& attempt);
    void countConnection(const QByteArray& connection, int delta);
    void setOpenWaiting(const QString& addressKey, std::set<quint64>& waiting, quint64 seq, bool add);
    // When the budget of open attempts is full: makes room for one from
    // `addressKey` by displacing the latest waiting attempt of the address
    // with the most waiting, if that address has at least two more. The
    // displaced attempt's answer (to be called with false once the throttle
    // is consistent again), or an empty function.
    std::function<void(bool)> displaceForNewcomer(const QString& addressKey);
    void placeWaiting(quint64 seq, Attempt& attempt, qint64 now);
    void letThrough(quint64 seq, Attempt& attempt, qint64 now);
    // Ends an attempt let through: uncharges its keys and applies the
    // outcome; removes it.
    void finish(quint64 seq, Outcome outcome);
    void applyOutcome(const Attempt& attempt, Outcome outcome, qint64 now);
    void rememberPlace(const QString& nameKey, const QString& addressKey);
    // Moves the waiting attempts of these sets that may go earlier now.
    void retime(const std::set<quint64>& seqs, qint64 now);
    // Removes an attempt from m_attempts and from m_byContext, and stops
    // watching for it.
    Attempt take(quint64 seq);
    void onContextGone(quint64 seq);
    void onRequesterGone(quint64 seq);
    void startDirectoryBind();
    // Drops keys that hold nothing, and trims the tables over their limit.
    void forgetIdleKeys(const QString& nameKey, const QString& addressKey, const QString& pairKey);
    void trimKeys();
    void trimPlaces();
    void placesChanged();
    void scheduleWake();

    MillisClock m_clock { MillisClock::Monotonic };
    int m_maxKeys = MaxKeys;

    QHash<QString, NameState> m_names;
    QHash<QString, AddressState> m_addresses;
    QHash<QString, PairState> m_pairs;
    // Name key -> address key -> order of its last sign-in (higher: later).
    QHash<QString, QHash<QString, quint64>> m_places;
    int m_placeCount = 0;
    quint64 m_lastPlaceStamp = 0;
    bool m_placesChanged = false;
    std::function<void(const QByteArray&)> m_savePlaces;
    QTimer m_saveTimer;

    // Every pending attempt, by arrival.
    std::map<quint64, Attempt> m_attempts;
    quint64 m_lastSeq = 0;
    QMultiHash<QObject*, quint64> m_byContext;
    // Waiting attempts not yet found due, by when they are due (as far as
    // known: an attempt is looked at again before it goes).
    std::set<std::pair<qint64, quint64>> m_due;
    // Waiting attempts found due, best first.
    std::set<Priority> m_ready;
    // Addresses by how many open attempts wait there.
    std::set<std::pair<int, QString>> m_openCrowding;
    std::set<DirectoryTurn> m_directoryQueue;
    // Budgets: pending (waiting or checking here) open and suspect ones,
    // suspect ones per connection; places taken.
    int m_pendingOpen = 0;
    int m_pendingSuspect = 0;
    QHash<QByteArray, int> m_suspectPerConnection;
    int m_checking = 0;
    int m_directoryBinding = 0;

    QTimer m_wakeTimer;
    bool m_releasing = false;
    bool m_releaseAgain = false;
};
