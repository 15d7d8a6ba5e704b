#pragma once

#include "MillisClock.h"
#include "sets/UserSet.h"
#include "user/PasswordHash.h"
#include "user/User.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <deque>
#include <functional>

class Engine;

// Where the server makes and checks stored password texts (PasswordHash):
// on a few worker threads of its own, so that the main thread's cost per
// sign-in does not grow with the hash's cost. Callers hand over a job and a
// context object; the answer comes back on the main thread, from the event
// loop (never inside the call), and never once the context has gone.
//
// Sign-in checks go before all other work. They are bounded by the sign-in
// throttle, which lets only so many attempts be checked at a time; all
// other jobs together may queue only up to MaxQueuedBackground, beyond
// which they are refused at once.
//
// A successful check is remembered for RememberSuccessMillis, keyed by the
// user id, the stored text and a keyed hash of the password under a random
// key of this process (the password itself is kept nowhere), so that an
// integration that sends its credentials with every request pays the slow
// check once in a while, not every time. A changed stored text matches no
// remembered success, whose entries then go. Failures are never remembered.
//
// A stored text in the old unsalted form, or made at a lower cost than the
// present one, is replaced after a successful check, in the background and
// without telling anyone: the password is the same, so no session ends and
// no client is told to synchronise. The start of the server also replaces
// every old unsalted text it finds (convertLegacyTexts), so that a copy of
// the database stops opening the accounts nobody signs in to.
//
// Main thread only, but for the jobs.
class PasswordHasher : public QObject
{
    Q_OBJECT

public:
    enum class Priority
    {
        // A sign-in waits for it.
        SignIn,
        // Anything else: new passwords, imports, replacing old texts.
        Background,
    };

    static constexpr qint64 RememberSuccessMillis = 5 * 60 * 1000;
    static constexpr int MaxRememberedSuccesses = 10000;
    static constexpr int MaxQueuedBackground = 256;
    // Checks of one sign-in against a stored text that keeps changing
    // while it is being checked.
    static constexpr int MaxChecksOfChangingText = 3;
    // Users a turn of convertLegacyTexts looks through.
    static constexpr int LegacyScanPerTurn = 4096;

    // A few threads, fewer than the cores so that the threads serving
    // clients keep one: the cores less one, at least one, at most four.
    static int defaultThreadCount();

    // `engine` (not owned) is where old stored texts are replaced; null
    // replaces none.
    explicit PasswordHasher(
        Engine* engine, QObject* parent = nullptr, int threadCount = defaultThreadCount());
    // Drops the jobs not started, waits for those running; answers nothing
    // more.
    ~PasswordHasher() override;

    int threadCount() const { return m_pool.maxThreadCount(); }

    // Whether `password` opens the user's account (see PasswordHash::verify):
    // done(true or false) later. A user without a stored text is refused.
    // Always at SignIn priority: the sign-in throttle bounds these.
    void verify(const User& user, const QString& password, QObject* context, std::function<void(bool)> done);
    // What verifyCurrent found.
    struct CurrentVerdict
    {
        // The password opens `current`'s stored text.
        bool accepted = false;
        // The account as it was read last: after an accepted check, as it
        // is now (null when it has gone); after a refused one, as checked.
        User current;
    };
    // A sign-in's check: `password` against the user's stored text and,
    // when it matches, the account as it is by then. A stored text changed
    // during the check is checked again, at most MaxChecksOfChangingText
    // times in all (then refused), so that a new password keeps the old one
    // out while the same password stored anew still lets it in. The caller
    // judges the account's name and status. done later, from the event
    // loop, never once `context` has gone; without an engine, the user as
    // given counts as current.
    void verifyCurrent(const User& user, const QString& password, QObject* context,
        std::function<void(const CurrentVerdict&)> done);
    // The stored text for a new password: done(text) later. At Background
    // priority, false when MaxQueuedBackground such jobs wait already, and
    // then nothing is called.
    bool make(const QString& password, Priority priority, QObject* context,
        std::function<void(const QString& stored)> done);
    // The stored texts of several passwords, made in parallel on the
    // workers while the calling thread waits: for the start-up only, before
    // anyone is served.
    QStringList makeAndWait(const QStringList& passwords);

    // Replaces every stored text of the old unsalted form by a salted one
    // made from it, in the background: the users are looked through a few
    // thousand per event-loop turn, and at most half the workers (at least
    // one) make replacements at a time, and only while half the background
    // queue is free, so that sign-ins and other work keep their room. A
    // text changed meanwhile is left as it is; an account not yet reached
    // signs in as before. Logs the count replaced when it is over. Does
    // nothing without an engine, or while a conversion runs.
    void convertLegacyTexts();
    bool isConvertingLegacyTexts() const { return m_legacy.isRunning; }

    // The text a request refused for want of room on the workers answers.
    static QString busyText() { return QStringLiteral("The server is busy, please try again later"); }

    // Background jobs that may still be queued now.
    int freeBackgroundSlots() const { return MaxQueuedBackground - m_queuedBackground; }
    // Checks against a salted text handed to the workers so far (the slow
    // ones: neither remembered nor in the old unsalted form).
    quint64 slowChecks() const { return m_slowChecks; }
    // Jobs handed over and not yet answered.
    int pendingCount() const { return int(m_jobs.size()); }
    // Successes remembered now.
    int rememberedCount() const { return m_rememberedCount; }
    // A clock in milliseconds in place of the monotonic one, for tests.
    void setClock(MillisClock::Source source) { m_clock.setSource(std::move(source)); }

private:
    struct Result
    {
        PasswordHash::Verdict verdict;
        QString made;
    };
    struct Job
    {
        QPointer<QObject> context;
        Priority priority = Priority::SignIn;
        std::function<void(const Result&)> done;
    };
    struct Remembered
    {
        QString stored;
        QByteArray mac;
        qint64 expiresAt = 0;
    };

    // A step of verifyCurrent: `checks` counts this one.
    void checkCurrent(const User& user, const QString& password, QObject* context,
        std::function<void(const CurrentVerdict&)> done, int checks);
    void submit(Priority priority, QObject* context, std::function<Result()> work,
        std::function<void(const Result&)> done);
    void finish(quint64 jobId, const Result& result);
    // Answers from the event loop, as a job's answer would come.
    void answerLater(QObject* context, std::function<void()> answer);

    QByteArray macOf(qint64 userId, const QString& password) const;
    bool isRemembered(qint64 userId, const QString& stored, const QByteArray& mac);
    void remember(qint64 userId, const QString& stored, const QByteArray& mac);
    // Drops what has expired, and the oldest beyond the limit.
    void dropExpired(qint64 now);
    // Replaces the user's stored text by a salted one made from the
    // password's SHA-1 form, unless it has changed meanwhile. `then`, when
    // given, hears whether it was replaced; it is not called when nothing
    // was queued (no engine, the user's text being replaced already, or no
    // free background slot): the return value says whether it was.
    bool upgrade(qint64 userId, const QString& stored, const QString& sha1Hex,
        std::function<void(bool replaced)> then = {});
    // One turn of convertLegacyTexts: looks through the next users and hands
    // out replacements while there is room.
    void continueLegacyConversion();

    qint64 now() const;

    Engine* m_engine;
    MillisClock m_clock { MillisClock::Monotonic };
    QThreadPool m_pool;
    QHash<quint64, Job> m_jobs;
    quint64 m_nextJobId = 0;
    quint64 m_slowChecks = 0;
    int m_queuedBackground = 0;
    const QByteArray m_macKey;
    // Per user, the successes remembered: few, one per password that
    // worked lately.
    QHash<qint64, QList<Remembered>> m_remembered;
    int m_rememberedCount = 0;
    // When each entry expires, in that order, with its user.
    std::deque<std::pair<qint64, qint64>> m_expiries;
    // Users whose stored text is being replaced now.
    QSet<qint64> m_upgrading;
    // Where convertLegacyTexts stands.
    struct LegacyConversion
    {
        bool isRunning = false;
        // The users as they were at the start, and how far they have been
        // looked through.
        UserSet users;
        qsizetype scanned = 0;
        // Found with an old text, not yet handed out.
        std::deque<qint64> found;
        int inFlight = 0;
        int replaced = 0;
    };
    LegacyConversion m_legacy;
    QTimer* m_legacyTimer = nullptr;
};
