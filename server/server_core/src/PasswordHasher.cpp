/*
 * Runs password hashing on a private QThreadPool and brings each result back to the main thread
 * through a job table keyed by an increasing id. Every job holds a QPointer to the caller's
 * context, and answers for a context that has gone are dropped. verify first consults a cache of
 * keyed MACs of recent successes; a slow check that succeeds fills the cache and may call upgrade,
 * which rewrites a weak stored text through the same queue. convertLegacyTexts drives a
 * timer-paced scan that feeds upgrade in bounded batches, and background jobs are counted so that
 * make and upgrade can refuse when the queue is full.
 */
#include "PasswordHasher.h"

#include "Engine.h"
#include "UserEngine.h"
#include "prime/RandomUtil.h"
#include "user/User.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QMessageAuthenticationCode>
#include <QSemaphore>
#include <QSignalBlocker>
#include <QThread>

#include <openssl/crypto.h>

#include <algorithm>
#include <vector>

namespace {

int poolPriority(PasswordHasher::Priority priority)
{
    // QThreadPool takes higher numbers first, so queued sign-in checks start before waiting
    // background jobs.
    return priority == PasswordHasher::Priority::SignIn ? 1 : 0;
}

} // namespace

int PasswordHasher::defaultThreadCount()
{
    // For example, 8 cores give 7, clamped to 4; 2 cores give 1; 1 core gives 0, clamped to 1.
    return std::clamp(QThread::idealThreadCount() - 1, 1, 4);
}

PasswordHasher::PasswordHasher(Engine* engine, QObject* parent, int threadCount)
    : QObject(parent)
    , m_engine(engine)
    , m_macKey(RandomUtil::generateRandomBytes(32))
{
    // A threadCount of zero or less still gives one worker.
    m_pool.setMaxThreadCount(std::max(1, threadCount));
    m_pool.setObjectName(QStringLiteral("PasswordHasher"));
    m_legacyTimer = new QTimer(this);
    m_legacyTimer->setSingleShot(true);
    connect(m_legacyTimer, &QTimer::timeout, this, &PasswordHasher::continueLegacyConversion);
}

PasswordHasher::~PasswordHasher()
{
    // Jobs not yet started are dropped first, so waitForDone waits only for running ones, whose
    // closures use this object.
    m_pool.clear();
    m_pool.waitForDone();
}

qint64 PasswordHasher::now() const
{
    return m_clock.nowMillis();
}

void PasswordHasher::verify(
    const User& user, const QString& password, QObject* context, std::function<void(bool)> done)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Without a context or a callback nothing is checked and nothing is answered.
    if (!context || !done)
        return;
    const QString stored = user.passwordHash();
    const qint64 userId = user.userId();
    // Checked at once on this thread, but still answered through answerLater, so callers always
    // get their answer from the event loop.
    if (!PasswordHash::isSalted(stored)) {
        // The old unsalted form, or nothing that accepts a password: cheap
        // to check here.
        const PasswordHash::Verdict verdict = PasswordHash::verify(password, stored);
        if (verdict.accepted && verdict.shouldUpgrade)
            upgrade(userId, stored, verdict.sha1Hex);
        answerLater(context, [done, accepted = verdict.accepted] { done(accepted); });
        return;
    }
    // The MAC is computed on the main thread with the process key, so the workers need neither the
    // key nor the cache.
    const QByteArray mac = macOf(userId, password);
    if (isRemembered(userId, stored, mac)) {
        answerLater(context, [done] { done(true); });
        return;
    }
    // Counts only the checks that reach the pool, after the cheap path and the cache have been
    // passed.
    ++m_slowChecks;
    submit(
        Priority::SignIn, context,
        [password, stored, owner = thread()] {
            Q_ASSERT(QThread::currentThread() != owner);
            Q_UNUSED(owner);
            return Result { PasswordHash::verify(password, stored), QString() };
        },
        [this, done, userId, stored, mac](const Result& result) {
            if (result.verdict.accepted) {
                remember(userId, stored, mac);
                if (result.verdict.shouldUpgrade)
                    upgrade(userId, stored, result.verdict.sha1Hex);
            }
            done(result.verdict.accepted);
        });
}

void PasswordHasher::verifyCurrent(const User& user, const QString& password, QObject* context,
    std::function<void(const CurrentVerdict&)> done)
{
    checkCurrent(user, password, context, std::move(done), 1);
}

void PasswordHasher::checkCurrent(const User& user, const QString& password, QObject* context,
    std::function<void(const CurrentVerdict&)> done, int checks)
{
    // The user and the password are captured by value, so a later round does not depend on the
    // caller's objects.
    verify(user, password, context, [this, user, password, context, done, checks](bool accepted) {
        if (!accepted) {
            done({ false, user });
            return;
        }
        // Read again, because the stored text may have changed while the check ran on a worker.
        const User current = m_engine ? m_engine->userEngine()->userById(user.userId()) : user;
        // An unchanged text, or a user who has gone, means the check applied to the current
        // account; a null current is passed on as accepted.
        if (current.isNull() || current.passwordHash() == user.passwordHash()) {
            done({ true, current });
            return;
        }
        // With a limit of 3, the first check has checks=1; if the text changes it is checked with
        // 2, then 3, and a third change is refused.
        if (checks >= MaxChecksOfChangingText) {
            done({ false, current });
            return;
        }
        checkCurrent(current, password, context, done, checks + 1);
    });
}

bool PasswordHasher::make(
    const QString& password, Priority priority, QObject* context, std::function<void(const QString&)> done)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Only Background work is refused when the queue is full; SignIn jobs are always queued.
    if (priority == Priority::Background && freeBackgroundSlots() <= 0)
        return false;
    submit(
        priority, context,
        [password, cost = PasswordHash::defaultCost(), owner = thread()] {
            Q_ASSERT(QThread::currentThread() != owner);
            Q_UNUSED(owner);
            return Result { PasswordHash::Verdict(), PasswordHash::make(password, cost) };
        },
        [done](const Result& result) {
            if (done)
                done(result.made);
        });
    return true;
}

QStringList PasswordHasher::makeAndWait(const QStringList& passwords)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Each worker writes only its own index; the release and acquire on the semaphore order those
    // writes before the list is read.
    std::vector<QString> made(size_t(passwords.size()));
    QSemaphore finished;
    for (qsizetype i = 0; i < passwords.size(); ++i) {
        m_pool.start(
            [&made, &finished, i, password = passwords.at(i), owner = thread()] {
                Q_ASSERT(QThread::currentThread() != owner);
                Q_UNUSED(owner);
                made[size_t(i)] = PasswordHash::make(password);
                finished.release();
            },
            poolPriority(Priority::SignIn));
    }
    // Blocks the calling thread until every job has released once; with no passwords, acquire(0)
    // returns at once.
    finished.acquire(int(passwords.size()));
    return QStringList(made.begin(), made.end());
}

void PasswordHasher::submit(Priority priority, QObject* context, std::function<Result()> work,
    std::function<void(const Result&)> done)
{
    // Ids start at 1 and only grow, so each job in the table has its own key.
    const quint64 jobId = ++m_nextJobId;
    m_jobs.insert(jobId, Job { QPointer<QObject>(context), priority, std::move(done) });
    // Stays counted until finish takes the job, which is what freeBackgroundSlots reads.
    if (priority == Priority::Background)
        ++m_queuedBackground;
    // The job posts its result to this object, which the destructor keeps
    // alive until every running job has ended.
    m_pool.start(
        [this, jobId, work = std::move(work)] {
            const Result result = work();
            // A queued invocation on this object runs finish on its thread, which is the main
            // thread.
            QMetaObject::invokeMethod(
                this, [this, jobId, result] { finish(jobId, result); }, Qt::QueuedConnection);
        },
        poolPriority(priority));
}

void PasswordHasher::finish(quint64 jobId, const Result& result)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // The background count comes down even when the context has gone, so its slot is freed either
    // way.
    const Job job = m_jobs.take(jobId);
    if (job.priority == Priority::Background)
        --m_queuedBackground;
    // A context deleted meanwhile leaves the QPointer null, and then no callback runs.
    if (job.context && job.done)
        job.done(result);
}

void PasswordHasher::answerLater(QObject* context, std::function<void()> answer)
{
    // Posted to the context: gone with it.
    QMetaObject::invokeMethod(context, std::move(answer), Qt::QueuedConnection);
}

QByteArray PasswordHasher::macOf(qint64 userId, const QString& password) const
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, m_macKey);
    mac.addData(QByteArray::number(userId));
    // A zero byte separates the id from the password, so id 12 with "3x" and id 1 with "23x" do
    // not feed the same bytes.
    mac.addData("\0", 1);
    mac.addData(password.toUtf8());
    return mac.result();
}

bool PasswordHasher::isRemembered(qint64 userId, const QString& stored, const QByteArray& mac)
{
    // Expired entries go before the lookup, so an expired success cannot match.
    const qint64 t = now();
    dropExpired(t);
    const auto found = m_remembered.find(userId);
    if (found == m_remembered.end())
        return false;
    // Successes against a stored text that has changed since prove nothing
    // any more.
    QList<Remembered>& entries = *found;
    const qsizetype before = entries.size();
    // Entries made against another stored text are removed, and the total is lowered by the number
    // removed.
    entries.removeIf([&](const Remembered& entry) { return entry.stored != stored; });
    m_rememberedCount -= int(before - entries.size());
    bool isFound = false;
    for (const Remembered& entry : std::as_const(entries)) {
        // The sizes are compared first, since CRYPTO_memcmp compares a given length; its time does
        // not depend on where the bytes differ.
        if (entry.expiresAt > t && entry.mac.size() == mac.size()
            && CRYPTO_memcmp(entry.mac.constData(), mac.constData(), size_t(mac.size())) == 0)
            isFound = true;
    }
    // No empty list is left behind for the user.
    if (entries.isEmpty())
        m_remembered.erase(found);
    return isFound;
}

void PasswordHasher::remember(qint64 userId, const QString& stored, const QByteArray& mac)
{
    const qint64 t = now();
    QList<Remembered>& entries = m_remembered[userId];
    const qsizetype before = entries.size();
    // An entry with the same MAC is replaced, which renews its expiry. The old expiry stays queued
    // and later finds nothing expired to remove.
    entries.removeIf([&](const Remembered& entry) { return entry.stored != stored || entry.mac == mac; });
    m_rememberedCount -= int(before - entries.size());
    entries.append(Remembered { stored, mac, t + RememberSuccessMillis });
    ++m_rememberedCount;
    // The clock is monotonic and the interval is fixed, so appending keeps the deque in expiry
    // order, with the earliest at the front.
    m_expiries.emplace_back(t + RememberSuccessMillis, userId);
    dropExpired(t);
}

void PasswordHasher::dropExpired(qint64 now)
{
    while (!m_expiries.empty()
        && (m_expiries.front().first <= now || m_rememberedCount > MaxRememberedSuccesses)) {
        const auto [expiresAt, userId] = m_expiries.front();
        m_expiries.pop_front();
        const auto found = m_remembered.find(userId);
        if (found == m_remembered.end())
            continue;
        // The entry this expiry was queued for, or one that replaced it
        // later (and has its own expiry further back in the queue).
        QList<Remembered>& entries = *found;
        const qsizetype before = entries.size();
        // Over the limit with an unexpired front: that user's first entry goes, which is his
        // oldest, since remember appends.
        if (m_rememberedCount > MaxRememberedSuccesses && expiresAt > now) {
            // Over the limit: the oldest entry of this user goes.
            entries.removeFirst();
        } else {
            // Otherwise every expired entry of this user goes. A queued expiry whose entry was
            // replaced finds nothing expired and removes nothing.
            entries.removeIf([&](const Remembered& entry) { return entry.expiresAt <= now; });
        }
        m_rememberedCount -= int(before - entries.size());
        if (entries.isEmpty())
            m_remembered.erase(found);
    }
}

bool PasswordHasher::upgrade(
    qint64 userId, const QString& stored, const QString& sha1Hex, std::function<void(bool)> then)
{
    // Later, when the workers have room: the account opens either way.
    if (!m_engine || m_upgrading.contains(userId) || freeBackgroundSlots() <= 0)
        return false;
    // Marks the user until the job answers, so a second success or the conversion cannot queue a
    // duplicate.
    m_upgrading.insert(userId);
    submit(
        Priority::Background, this,
        [sha1Hex, owner = thread()] {
            Q_ASSERT(QThread::currentThread() != owner);
            Q_UNUSED(owner);
            return Result { PasswordHash::Verdict(), PasswordHash::makeFromSha1Hex(sha1Hex) };
        },
        [this, userId, stored, then](const Result& result) {
            m_upgrading.remove(userId);
            UserEngine* users = m_engine->userEngine();
            const User user = users->userById(userId);
            // The result is dropped if nothing was made, if the user has gone, or if his text
            // changed since the check.
            if (result.made.isEmpty() || user.isNull() || user.passwordHash() != stored) {
                if (then)
                    then(false);
                return;
            }
            // The same password in a stronger form: no session ends, no
            // client needs to learn of it, and the account keeps its time
            // of last change.
            const QSignalBlocker blocker(m_engine);
            // Every field is kept as read except the stored text, including the time of last
            // change.
            users->updateUser(User(user.userId(), user.userName(), result.made, user.status(), user.isAdmin(),
                user.properties(), user.createdUtcMillis(), user.lastModifiedUtcMillis()));
            qDebug() << "Stored password of user" << user.userName() << "replaced by a salted hash";
            if (then)
                then(true);
        });
    return true;
}

void PasswordHasher::convertLegacyTexts()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_engine || m_legacy.isRunning)
        return;
    // Starts from a fresh state, clearing any counts left from an earlier run.
    m_legacy = LegacyConversion();
    m_legacy.isRunning = true;
    // A shared copy of the users as they are now: taking it costs nothing,
    // and looking through it goes turn by turn.
    m_legacy.users = m_engine->userEngine()->allUsers();
    // A zero-length timer runs the first turn from the event loop, not inside this call.
    m_legacyTimer->start(0);
}

void PasswordHasher::continueLegacyConversion()
{
    const QList<User>& users = m_legacy.users.users();
    // For example, 10 000 users are scanned in turns of 4096, 4096 and 1808.
    const qsizetype scanEnd = std::min(users.size(), m_legacy.scanned + LegacyScanPerTurn);
    for (; m_legacy.scanned < scanEnd; ++m_legacy.scanned) {
        const User& user = users.at(m_legacy.scanned);
        if (PasswordHash::isLegacy(user.passwordHash()))
            m_legacy.found.push_back(user.userId());
    }
    const bool isScanned = m_legacy.scanned >= users.size();
    if (isScanned) {
        // Not kept: the copy would hold every user that changes meanwhile
        // twice.
        m_legacy.users = UserSet();
        m_legacy.scanned = 0;
    }

    // For example, 4 threads allow 2 replacements at a time, and 1 thread allows 1.
    const int maxInFlight = std::max(1, threadCount() / 2);
    bool isWaitingForRoom = false;
    while (m_legacy.inFlight < maxInFlight && !m_legacy.found.empty()) {
        // Half the queue stays for work somebody waits for.
        if (freeBackgroundSlots() <= MaxQueuedBackground / 2) {
            isWaitingForRoom = true;
            break;
        }
        const qint64 userId = m_legacy.found.front();
        m_legacy.found.pop_front();
        // As it is now: changed or gone since it was found, it needs
        // nothing; one being replaced after a sign-in is done by that.
        const User user = m_engine->userEngine()->userById(userId);
        if (user.isNull() || !PasswordHash::isLegacy(user.passwordHash()) || m_upgrading.contains(userId))
            continue;
        const QString stored = user.passwordHash();
        // The legacy text itself is handed over as the SHA-1 form that makeFromSha1Hex takes. Each
        // answer frees an in-flight place and starts another turn.
        if (!upgrade(userId, stored, stored, [this](bool replaced) {
                --m_legacy.inFlight;
                if (replaced)
                    ++m_legacy.replaced;
                if (!m_legacyTimer->isActive())
                    m_legacyTimer->start(0);
            })) {
            // Refused for want of room: the user goes back to the front to be tried in a later
            // turn.
            m_legacy.found.push_front(userId);
            isWaitingForRoom = true;
            break;
        }
        ++m_legacy.inFlight;
    }

    // The conversion is over only when the scan has ended, nothing waits to be handed out, and no
    // replacement is outstanding.
    if (isScanned && m_legacy.found.empty() && m_legacy.inFlight == 0) {
        if (m_legacy.replaced > 0)
            qInfo() << "Stored passwords of the old unsalted form replaced by salted hashes:"
                    << m_legacy.replaced;
        m_legacy = LegacyConversion();
        return;
    }
    // The next users at once; otherwise the answer of a replacement starts
    // the next turn, or a short wait when the workers' queue is full.
    if (!isScanned)
        m_legacyTimer->start(0);
    else if (isWaitingForRoom && !m_legacyTimer->isActive())
        m_legacyTimer->start(50);
}
