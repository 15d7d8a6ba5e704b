/*
 * Creates private rooms between random distinct pairs of users. At start, randomPairs fixes the
 * whole set of pairs: it either draws the wanted pairs directly or draws the pairs to leave out,
 * whichever is fewer. Steps on a zero-interval timer then take pairs from the end of the list and
 * ask the room engine for a private room for each. Progress counts one room per pair, and finish
 * stops the timer, emits done and schedules the object's deletion.
 */
#include "impl/PrivateRoomPopulator.h"

#include "Engine.h"
#include "HalvetServer.h"
#include "RoomEngine.h"
#include "UserEngine.h"
#include "green_timer/GreenTimer.h"
#include "impl/RandomDraws.h"
#include "impl/TestDataFillerContext.h"

#include <QDebug>
#include <QSet>

#include <limits>

namespace initial_data_filler_impl {

namespace {

// Pair (i, j), i < j, of n positions as one number.
quint64 pairKey(qint64 i, qint64 j, qint64 n)
{
    // For i < j < n, the key is unique and decodes as key / n and key % n. For example, with n =
    // 5, the pair (1, 3) gives 8, and 8 / 5 = 1 and 8 % 5 = 3.
    return quint64(i) * quint64(n) + quint64(j);
}

// Distinct random pairs of positions, count of them (count at most half of
// all pairs, so the expected number of draws stays below twice the count).
QSet<quint64> drawDistinctPairs(qint64 n, qint64 count)
{
    QSet<quint64> keys;
    keys.reserve(count);
    // Draws of the same position twice, and pairs already held, are retried until the set reaches
    // count.
    while (keys.size() < count) {
        const qint64 a = uniformIndex(n);
        const qint64 b = uniformIndex(n);
        if (a != b) {
            keys.insert(pairKey(qMin(a, b), qMax(a, b), n));
        }
    }
    return keys;
}

} // namespace

PrivateRoomPopulator::PrivateRoomPopulator(TestDataFillerContext* context)
    : m_context(context)
{
}

qint32 PrivateRoomPopulator::targetPairCount(qint64 n, qint64 k)
{
    // With fewer than two users no pair exists, and a zero or negative k asks for none.
    if (n < 2 || k <= 0) {
        return 0;
    }
    const qint64 allPairs = n * (n - 1) / 2;
    // Each room serves two users, so k rooms for each of n users need k * n / 2 rooms. With n = 5
    // and k = 3, this gives 7 (integer division), which is capped by the 10 possible pairs.
    const qint64 wanted = k * n / 2;
    return qint32(qMin(qMin(allPairs, wanted), qint64(std::numeric_limits<qint32>::max())));
}

QList<PrivateRoomPopulator::UserIdPair> PrivateRoomPopulator::randomPairs(const QList<qint64>& ids, qint64 k)
{
    const qint64 n = ids.size();
    const qint64 target = targetPairCount(n, k);
    QList<UserIdPair> pairs;
    if (target == 0) {
        return pairs;
    }
    pairs.reserve(target);
    const qint64 allPairs = n * (n - 1) / 2;
    // Both branches keep the number drawn at or below half of all pairs, as drawDistinctPairs
    // requires. With n = 5 and k = 3, the target of 7 is above 5, so 3 pairs are drawn as left out
    // and the other 7 are listed.
    if (target <= allPairs / 2) {
        for (const quint64 key : drawDistinctPairs(n, target)) {
            // The key is decoded back into the two positions, and each position is mapped to its
            // user id.
            pairs.append({ ids.at(qsizetype(key / quint64(n))), ids.at(qsizetype(key % quint64(n))) });
        }
    } else {
        const QSet<quint64> leftOut = drawDistinctPairs(n, allPairs - target);
        for (qint64 i = 0; i < n; ++i) {
            for (qint64 j = i + 1; j < n; ++j) {
                if (!leftOut.contains(pairKey(i, j, n))) {
                    pairs.append({ ids.at(i), ids.at(j) });
                }
            }
        }
    }
    // Ids ascend, so each pair has its smaller id first; the order of the
    // rooms is random either way.
    return shuffled(pairs);
}

void PrivateRoomPopulator::startAndDeleteLaterWhenDone()
{
    if (m_timer) {
        qCritical() << "Already started";
        return;
    }
    qDebug() << "### Creating private rooms...";
    // Users are read once at the start; the pairs are fixed before any room is made.
    const QList<qint64> ids = m_context->server()->engine()->userEngine()->allUsers().userIds().toList();
    m_pairs = randomPairs(ids, m_context->config().numberOfPrivateRoomsPerUser());
    m_progress = PopulatorProgress(QStringLiteral("private rooms"), qint32(m_pairs.size()));

    m_timer = new GreenTimer(this);
    connect(m_timer, &GreenTimer::timeout, this, &PrivateRoomPopulator::createNextPrivateRooms);
    m_timer->setInterval(0);
    m_timer->start();
}

void PrivateRoomPopulator::createNextPrivateRooms()
{
    m_progress.startStep();
    while (m_progress.isStepTimeLeft()) {
        if (m_pairs.isEmpty()) {
            finish();
            break;
        }
        // Taking from the end avoids shifting the list, and the shuffle already made the order
        // random.
        const UserIdPair pair = m_pairs.takeLast();
        // The result is not checked, so a refused room still counts as created.
        m_context->server()->engine()->roomEngine()->createPrivateRoom(pair.first, pair.second);
        m_progress.countCreated();
    }
    qDebug().noquote() << m_progress.toString();
}

void PrivateRoomPopulator::finish()
{
    qDebug() << "Done.";
    // Stopping the timer keeps further timeouts away while the deferred deletion waits for the
    // event loop.
    m_timer->stop();
    emit done();
    deleteLater();
}

} // namespace initial_data_filler_impl
