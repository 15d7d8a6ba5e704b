#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <list>

// Makes password guessing slow without ever locking an account. Every sign-in
// attempt that checks a password (the client protocol's login, the Web API's
// Basic credentials) passes through one throttle, keyed twice: by the user
// name, against guessing one account from many places, and by the client's
// address, against trying many accounts from one place.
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
// Waiting holds no thread: a timer of the thread the throttle lives on lets
// attempts through. Main thread only.
//
// How a caller uses it (the client-protocol login does so, and a Web API
// request with Basic credentials should do the same before it compares the
// password):
//
//   throttle->admit(userName, peerAddress, handler, [=](bool mayCheck) {
//       if (!mayCheck) { refuse as a wrong password, without checking; return; }
//       const bool ok = <check the password>;
//       throttle->record(userName, peerAddress, ok ? SignInThrottle::Outcome::Succeeded
//                                                   : SignInThrottle::Outcome::Failed);
//       ...answer...
//   });
//
// `check` may run before admit returns. Every attempt that got mayCheck true
// must be followed by one record with the same name and address; an outcome
// that says nothing about the password (the directory server unreachable)
// is Undecided.
class SignInThrottle : public QObject
{
    Q_OBJECT

public:
    static constexpr int FreeFailures = 4;
    static constexpr qint64 FirstDelayMillis = 500;
    static constexpr qint64 MaxDelayMillis = 10000;
    static constexpr qint64 ForgetAfterMillis = 15 * 60 * 1000;
    // Attempts one address may have waiting; more are refused unchecked,
    // except for names that have signed in from there before.
    static constexpr int MaxWaitingPerAddress = 32;
    // Keys (names and addresses each) and known pairs kept at most; beyond,
    // the ones that delay nobody are forgotten first.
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
    // check(false) at once when the address has too many attempts waiting.
    // Nothing runs once `context` (which must be given) has been deleted.
    void admit(const QString& userName, const QHostAddress& address, QObject* context,
        std::function<void(bool mayCheck)> check);
    // The outcome of an attempt that was let through.
    void record(const QString& userName, const QHostAddress& address, Outcome outcome);

    // How long an attempt of this name from this address would wait now,
    // were nothing waiting before it.
    qint64 waitMillis(const QString& userName, const QHostAddress& address) const;
    // Attempts waiting to be let through.
    int waitingCount() const { return int(m_waiting.size()); }

    // Lets through what may go now; the throttle's timer calls it.
    void releaseDue();
    // A clock in milliseconds in place of the system's monotonic one, for
    // tests; the timer still uses real time, so tests call releaseDue.
    void setClockForTest(std::function<qint64()> nowMillis);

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
        QPointer<QObject> context;
        std::function<void(bool)> check;
    };

    qint64 now() const;
    // When the key lets the next attempt through; 0 for a fresh key.
    qint64 openAt(const QHash<QString, Key>& keys, const QString& key, qint64 now) const;
    qint64 openAt(const Waiting& waiting, qint64 now) const;
    bool isKnownPair(const QString& nameKey, const QString& addressKey) const;
    int addressFailures(const QString& addressKey, qint64 now) const;
    void charge(QHash<QString, Key>& keys, const QString& key, qint64 now);
    void uncharge(QHash<QString, Key>& keys, const QString& key);
    void trimKeys(QHash<QString, Key>& keys, qint64 now);
    void scheduleWake(qint64 now);

    std::function<qint64()> m_clock;
    QHash<QString, Key> m_names;
    QHash<QString, Key> m_addresses;
    // Name key, a NUL, address key -> when the pair last signed in.
    QHash<QString, qint64> m_knownPairs;
    std::list<Waiting> m_waiting;
    QTimer m_wakeTimer;
    bool m_releasing = false;
    bool m_releaseAgain = false;
};
