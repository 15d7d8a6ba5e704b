#pragma once

#include "impl/PopulatorProgress.h"

#include <QList>
#include <QObject>

#include <utility>

class GreenTimer;

namespace initial_data_filler_impl {

class TestDataFillerContext;

// Creates private rooms between random distinct pairs of all users, about
// the configured number per user, in steps of at most a second on a timer.
// Deletes itself when done.
class PrivateRoomPopulator : public QObject
{
    Q_OBJECT

public:
    using UserIdPair = std::pair<qint64, qint64>;

    explicit PrivateRoomPopulator(TestDataFillerContext* context);

    void startAndDeleteLaterWhenDone();

    // The number of pairs for n users and k rooms per user: the smaller of
    // all pairs and k * n / 2, none for k <= 0 or n < 2, at most the 32-bit
    // maximum.
    static qint32 targetPairCount(qint64 n, qint64 k);
    // targetPairCount(ids.size(), k) distinct pairs of distinct ids (the
    // smaller first), each subset of that size equally likely, in random
    // order. Past half of all pairs it draws the pairs to leave out instead,
    // so the draw never becomes a long coupon-collector loop.
    static QList<UserIdPair> randomPairs(const QList<qint64>& ids, qint64 k);

signals:
    void done();

private slots:
    void createNextPrivateRooms();

private:
    void finish();

    TestDataFillerContext* m_context;
    QList<UserIdPair> m_pairs;
    GreenTimer* m_timer = nullptr;
    PopulatorProgress m_progress;
};

} // namespace initial_data_filler_impl
