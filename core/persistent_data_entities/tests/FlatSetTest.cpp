/*
 * Tests FlatSet and SortedRecordList against standard containers. Fixed tables pin sorting,
 * dropping of repeats and batch removal, and seeded random runs compare the whole contents with
 * std::set or std::map after every step. Copies are checked to stay independent when either side
 * changes later. Row is a test record whose payload shows whether an insert replaced an existing
 * entry, and RowIdKey and RowPairKey supply the single and pair keys that SortedRecordList orders
 * by.
 */
#include "sets/FlatSet.h"
#include "sets/impl/SortedRecordList.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// std::set iterates in ascending order, so this gives the model in the same sorted form
// FlatSet::toList is expected to return.
QList<qint64> toQList(const std::set<qint64>& model)
{
    return QList<qint64>(model.cbegin(), model.cend());
}

// Used where either side of a comparison may be empty, so that std::vector's equality does the
// comparing.
std::vector<qint64> asVector(const QList<qint64>& list)
{
    return std::vector<qint64>(list.cbegin(), list.cend());
}

TEST(FlatSetTest, ListConstructorSortsAndDropsRepeats)
{
    struct Case
    {
        QList<qint64> given;
        QList<qint64> expected;
    };
    // The last case puts max before min, so it passes only if ordering works across the full
    // qint64 range.
    const QList<Case> cases = {
        { {}, {} },
        { { 5, 3, 5, 1 }, { 1, 3, 5 } },
        { { 7, 7, 7 }, { 7 } },
        { { 0, -1, 1, -1 }, { -1, 0, 1 } },
        { { std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min() },
            { std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max() } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlatSet<qint64>(c.given).toList(), c.expected) << c.given.size();
}

TEST(FlatSetTest, InsertKeepsOrderAtEveryPosition)
{
    FlatSet<qint64> set;
    // The inserts land at the front (5, then -3), in the middle (15) and at the back (20). The
    // repeats of 20 and 10 must not add entries.
    for (qint64 id : { 10, 20, 20, 15, 5, 10, -3 })
        set.insert(id);
    EXPECT_EQ(set.toList(), (QList<qint64> { -3, 5, 10, 15, 20 }));
    // remove reports true only when the value was present. A second removal, and values beyond
    // either end, report false.
    EXPECT_TRUE(set.remove(10));
    EXPECT_FALSE(set.remove(10));
    EXPECT_FALSE(set.remove(1000));
    EXPECT_FALSE(set.remove(-1000));
    EXPECT_EQ(set.toList(), (QList<qint64> { -3, 5, 15, 20 }));
}

// Removing a sorted batch works from the nearer end of the list; whichever
// end it takes, the set left is the set minus the batch, and a copy taken
// before is not touched.
TEST(FlatSetTest, RemoveAscendingFromEitherEndOrTheMiddle)
{
    struct Case
    {
        const char* name;
        QList<qint64> removed;
    };
    const QList<Case> cases = {
        { "nothing", {} },
        { "a front run", { 0, 1, 2, 3 } },
        { "near the front, with gaps and values not in the set", { -5, 1, 3, 4, 1000 } },
        { "a back run", { 95, 96, 97, 98, 99 } },
        { "near the back, with gaps", { 80, 90, 97 } },
        { "the middle", { 40, 41, 50, 60 } },
        { "all", {} },
        { "none present", { -2, 100, 200 } },
    };
    for (const Case& c : cases) {
        std::set<qint64> model;
        QList<qint64> all;
        // Each case starts from a fresh 0..99 set and model, so no case depends on an earlier one.
        for (qint64 id = 0; id < 100; ++id) {
            model.insert(id);
            all.append(id);
        }
        // The "all" case has an empty list in the table and is given the full 0..99 list here, so
        // the set ends empty.
        const QList<qint64> removed = QByteArrayView(c.name) == "all" ? all : c.removed;
        FlatSet<qint64> set(all);
        const FlatSet<qint64> copy = set;
        // Every batch in the table is ascending, including the values that are not in the set.
        set.removeAscending(removed);
        for (qint64 id : removed)
            model.erase(id);
        // As vectors: QList's own comparison of two empty lists is undefined.
        EXPECT_EQ(asVector(set.toList()), asVector(toQList(model))) << c.name;
        EXPECT_EQ(asVector(copy.toList()), asVector(all)) << c.name;
        // Still a working set afterwards, at its front and its back.
        set.insert(-1);
        set.insert(1000);
        model.insert(-1);
        model.insert(1000);
        EXPECT_EQ(asVector(set.toList()), asVector(toQList(model))) << c.name;
    }
}

TEST(FlatSetTest, CopiesAreIndependent)
{
    FlatSet<qint64> a { 1, 2, 3 };
    // b is taken before either change, so each side must keep only its own insert or removal.
    FlatSet<qint64> b = a;
    b.insert(4);
    a.remove(1);
    EXPECT_EQ(a.toList(), (QList<qint64> { 2, 3 }));
    EXPECT_EQ(b.toList(), (QList<qint64> { 1, 2, 3, 4 }));
}

// Random inserts, removes and lookups over a small range (so that values
// collide often) must agree with std::set after every step.
TEST(FlatSetTest, AgreesWithStdSetUnderRandomOperations)
{
    // A fixed seed repeats the same sequence on every run, and the step number in each message
    // locates a failure.
    std::mt19937_64 random(20240611);
    // With only 81 possible values over 4000 steps, inserts often repeat and removes often find
    // something.
    std::uniform_int_distribution<qint64> value(-40, 40);
    std::uniform_int_distribution<int> operation(0, 2);
    FlatSet<qint64> set;
    std::set<qint64> model;
    for (int step = 0; step < 4000; ++step) {
        const qint64 v = value(random);
        switch (operation(random)) {
        case 0:
            set.insert(v);
            model.insert(v);
            break;
        case 1:
            // std::set::erase returns the number of elements removed, 0 or 1 here, so this checks
            // that remove reports presence correctly.
            ASSERT_EQ(set.remove(v), model.erase(v) == 1) << step;
            break;
        default:
            ASSERT_EQ(set.contains(v), model.count(v) == 1) << step;
            break;
        }
        // The whole contents are compared after every step, not just the result of the operation.
        ASSERT_EQ(set.toList(), toQList(model)) << step;
    }
}

// A record with a payload, so that a replace is told apart from a no-op.
struct Row
{
    // A Row left with isNull true is how value() reports a missing key, as the random test
    // expects.
    bool isNull = true;
    qint64 id = 0;
    qint64 second = 0;
    int payload = 0;
};

struct RowIdKey
{
    static qint64 key(const Row& row) { return row.id; }
};

struct RowPairKey
{
    // std::pair compares by id first and then by second, so this ordering is what the list must
    // follow.
    static std::pair<qint64, qint64> key(const Row& row) { return { row.id, row.second }; }
};

using IdList = persistent_data_entities_impl::SortedRecordList<Row, RowIdKey>;
using PairList = persistent_data_entities_impl::SortedRecordList<Row, RowPairKey>;

TEST(SortedRecordListTest, AgreesWithStdMapUnderRandomOperations)
{
    std::mt19937_64 random(77);
    std::uniform_int_distribution<qint64> id(-30, 30);
    // Cases 0 and 1 both insert, so inserts are twice as likely as removals or lookups and the
    // list seldom stays empty.
    std::uniform_int_distribution<int> operation(0, 3);
    IdList list;
    std::map<qint64, int> model;
    for (int step = 0; step < 4000; ++step) {
        const qint64 key = id(random);
        switch (operation(random)) {
        case 0:
        case 1:
            // The payload is the step number, so a repeated key must replace the old payload, just
            // as model[key] = step does.
            list.insertOrUpdate(Row { false, key, 0, step });
            model[key] = step;
            break;
        case 2:
            list.remove(key);
            model.erase(key);
            break;
        default: {
            const Row found = list.value(key);
            const auto m = model.find(key);
            ASSERT_EQ(found.isNull, m == model.end()) << step;
            if (m != model.end()) {
                ASSERT_EQ(found.payload, m->second) << step;
            }
            break;
        }
        }
        ASSERT_EQ(list.size(), qsizetype(model.size())) << step;
        // The sizes were checked equal just above, so walking the list in step with the map never
        // runs past the map's end.
        auto m = model.cbegin();
        for (const Row& row : list) {
            ASSERT_EQ(row.id, m->first) << step;
            ASSERT_EQ(row.payload, m->second) << step;
            ++m;
        }
    }
}

TEST(SortedRecordListTest, PairKeysAgreeWithStdMapUnderRandomOperations)
{
    std::mt19937_64 random(78);
    // Both halves come from -3..3, giving 49 keys, so many pairs share an id and must be ordered
    // by their second part.
    std::uniform_int_distribution<qint64> id(-3, 3);
    std::uniform_int_distribution<int> operation(0, 2);
    PairList list;
    std::map<std::pair<qint64, qint64>, int> model;
    for (int step = 0; step < 4000; ++step) {
        const std::pair<qint64, qint64> key { id(random), id(random) };
        if (operation(random) < 2) {
            list.insertOrUpdate(Row { false, key.first, key.second, step });
            model[key] = step;
        } else {
            list.remove(key);
            model.erase(key);
        }
        ASSERT_EQ(list.size(), qsizetype(model.size())) << step;
        auto m = model.cbegin();
        for (const Row& row : list) {
            ASSERT_EQ(RowPairKey::key(row), m->first) << step;
            ASSERT_EQ(row.payload, m->second) << step;
            ++m;
        }
    }
}

// Which of several rows with one key survives the list constructor is left
// open (the sort is unstable): only that exactly one of them does is pinned.
TEST(SortedRecordListTest, ListConstructorKeepsOneOfEachKey)
{
    // Three rows share key 5, with payloads 1, 3 and 5.
    const QList<Row> rows = { { false, 5, 0, 1 }, { false, 3, 0, 2 }, { false, 5, 0, 3 }, { false, 1, 0, 4 },
        { false, 5, 0, 5 } };
    const IdList list(rows);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.records().at(0).id, 1);
    EXPECT_EQ(list.records().at(1).id, 3);
    EXPECT_EQ(list.records().at(2).id, 5);
    EXPECT_TRUE(QList<int>({ 1, 3, 5 }).contains(list.records().at(2).payload));
}

TEST(SortedRecordListTest, CopiesDoNotSeeLaterChanges)
{
    IdList a;
    a.insertOrUpdate(Row { false, 1, 0, 10 });
    // b starts as a copy of a. Replacing key 1 in b and adding key 2 must leave a at one row with
    // payload 10.
    IdList b = a;
    b.insertOrUpdate(Row { false, 1, 0, 20 });
    b.insertOrUpdate(Row { false, 2, 0, 30 });
    EXPECT_EQ(a.size(), 1);
    EXPECT_EQ(a.value(1).payload, 10);
    EXPECT_EQ(b.value(1).payload, 20);
}

} // namespace
