/*
 * Tests EntityIdToLastModifiedMap, which holds an id-to-time map in id order and cuts it into
 * pages of consecutive entries. Each page records its first id, its last id and a SHA-1 checksum
 * of its entries. Pinned digests tie that checksum to a fixed byte layout, so any change in the
 * hashing or in entry order makes the digest tests fail. The tests also cover page size limits,
 * inclusive sub-maps taken by EntityIdRange, and the text forms of both the map and EntityIdRange.
 */
#include "id_maps/EntityIdRange.h"
#include "id_maps/EntityIdToLastModifiedMap.h"

#include "EntityTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// 250 entries with negative ids and a few negative times, the same data the
// pinned digests below were computed from (Python's hashlib over the packed
// little-endian id and time of each entry, independently of this code).
EntityIdToLastModifiedMap sampleMap()
{
    EntityIdToLastModifiedMap map;
    // The ids step by 3 from -100 up to 647 (249 * 3 - 100). Every 50th entry (i = 0, 50, 100,
    // ...) gets the time -i instead of a large positive one.
    for (qint64 i = 0; i < 250; ++i)
        map.insert(i * 3 - 100, i % 50 ? 1700000000000 + i * 7919 : -i);
    return map;
}

struct ExpectedPage
{
    qint64 first;
    qint64 last;
    const char* sha1Hex;
};

// ASSERT on the sizes stops the test before the loop could index past the shorter list.
void expectPages(const QList<EntityPage>& pages, const QList<ExpectedPage>& expected)
{
    ASSERT_EQ(pages.size(), expected.size());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].firstEntityId(), expected[i].first) << i;
        EXPECT_EQ(pages[i].lastEntityId(), expected[i].last) << i;
        EXPECT_EQ(pages[i].checksum().toHex(), QByteArray(expected[i].sha1Hex)) << i;
    }
}

TEST(EntityIdToLastModifiedMapTest, PagesMatchIndependentlyComputedDigests)
{
    // With a page size of 100, the 250 entries split into pages of 100, 100 and 50. The first ids
    // are at i = 0, 100 and 200, which gives -100, 200 and 500, and the last ids are at i = 99,
    // 199 and 249, which gives 197, 497 and 647.
    expectPages(sampleMap().toEntityPages(100),
        {
            { -100, 197, "01a260e84c078ebbf22002eb2d262cbc71e1c268" },
            { 200, 497, "ea4ce1159d581dc56d8f82d50007625363eeaf8d" },
            { 500, 647, "ef56d747d1fd901f7a9c84cb8d5ac316018975f4" },
        });

    EntityIdToLastModifiedMap single;
    single.insert(5, 1700);
    expectPages(single.toEntityPages(100), { { 5, 5, "000ad8bf498dcf30388443c203d288672eb080b4" } });

    EntityIdToLastModifiedMap extremes;
    extremes.insert(-1, -1);
    extremes.insert(0, 0);
    // This entry pairs the largest id with the smallest time, to test the extreme values.
    extremes.insert(std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min());
    const QList<ExpectedPage> onePerEntry = {
        { -1, -1, "52e0e9d4f46c97ca5bcb0708d18633698d60fa5f" },
        { 0, 0, "e129f27c5103bc5cc44bcdf0a15e160d445066ff" },
        { std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(),
            "2c5a347b037b0a2623b5bafcc22cc7f43ed65446" },
    };
    // A page size of 1 or less, negative ones included, gives one entry per page.
    for (qint64 pageSize : QList<qint64> { 1, 0, -1, std::numeric_limits<qint64>::min() })
        expectPages(extremes.toEntityPages(pageSize), onePerEntry);
}

TEST(EntityIdToLastModifiedMapTest, PageSizesCutTheEntries)
{
    const EntityIdToLastModifiedMap map = sampleMap();
    // An empty map gives no pages at all, not one empty page.
    EXPECT_TRUE(EntityIdToLastModifiedMap().toEntityPages(100).isEmpty());

    struct Case
    {
        qint64 pageSize;
        qsizetype pageCount;
        qint64 lastPageFirstId;
    };
    // A page size of 250 or more gives one page. A size of 249 gives two pages, and the second
    // holds only the final entry, 647.
    for (const Case& c : QList<Case> { { 250, 1, -100 }, { 249, 2, 647 }, { 1000, 1, -100 },
             { std::numeric_limits<qint64>::max(), 1, -100 } }) {
        const QList<EntityPage> pages = map.toEntityPages(c.pageSize);
        ASSERT_EQ(pages.size(), c.pageCount) << c.pageSize;
        EXPECT_EQ(pages.last().firstEntityId(), c.lastPageFirstId) << c.pageSize;
        EXPECT_EQ(pages.last().lastEntityId(), 647) << c.pageSize;
    }
}

TEST(EntityIdToLastModifiedMapTest, ChangingOneTimeChangesExactlyOnePage)
{
    const QList<EntityPage> before = sampleMap().toEntityPages(100);
    EntityIdToLastModifiedMap changed = sampleMap();
    // Id 203 is entry i = 101, which falls on the second page (ids 200 to 497). Changing its time
    // must alter only that page's checksum and leave the page's bounds where they were.
    changed.insert(203, changed.lastModifiedUtcMillis(203) + 1);
    const QList<EntityPage> after = changed.toEntityPages(100);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1].checksum(), before[1].checksum());
    EXPECT_EQ(after[1].firstEntityId(), before[1].firstEntityId());
    EXPECT_EQ(after[2], before[2]);
}

// Both ends of the range are included, and a range whose ends are reversed selects nothing.
TEST(EntityIdToLastModifiedMapTest, SubMapTakesTheInclusiveRange)
{
    EntityIdToLastModifiedMap map;
    for (qint64 id : { 5, 10, 15, 20, 25 })
        map.insert(id, id * 100);

    struct Case
    {
        EntityIdRange range;
        QList<qint64> ids;
    };
    const QList<Case> cases = {
        { EntityIdRange(10, 20), { 10, 15, 20 } },
        { EntityIdRange(11, 19), { 15 } },
        { EntityIdRange(30, 40), {} },
        { EntityIdRange(20, 10), {} },
        { EntityIdRange(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()),
            { 5, 10, 15, 20, 25 } },
        // The null flag is not consulted: the null range is 0..0.
        { EntityIdRange(), {} },
    };
    for (const Case& c : cases) {
        const EntityIdToLastModifiedMap sub = map.subMap(c.range);
        // The ids come back in ascending order, and each selected entry keeps its own time.
        EXPECT_EQ(sub.entityIds().toList(), c.ids) << c.range.toString().toStdString();
        for (qint64 id : c.ids)
            EXPECT_EQ(sub.lastModifiedUtcMillis(id), id * 100);
    }
    EXPECT_TRUE(EntityIdToLastModifiedMap().subMap(EntityIdRange(0, 100)).isEmpty());
}

TEST(EntityIdToLastModifiedMapTest, TextForm)
{
    EntityIdToLastModifiedMap map;
    // Entries are listed as id:time in ascending id order, whatever the order of insertion.
    EXPECT_EQ(map.toString(), "EntityIdToLastModifiedMap[]");
    map.insert(9, 1800);
    map.insert(5, 1700);
    map.insert(-2, -3);
    EXPECT_EQ(map.toString(), "EntityIdToLastModifiedMap[-2:-3, 5:1700, 9:1800]");
}

TEST(EntityIdRangeTest, ContainsAndTextForm)
{
    const EntityIdRange range(10, 20);
    EXPECT_FALSE(range.isNull());
    for (qint64 id : { 10, 15, 20 })
        EXPECT_TRUE(range.contains(id)) << id;
    for (qint64 id : { 9, 21, -15 })
        EXPECT_FALSE(range.contains(id)) << id;
    // A reversed range contains nothing, not even the ids lying between its ends.
    EXPECT_FALSE(EntityIdRange(20, 10).contains(15));

    EXPECT_EQ(range.toString(), "EntityIdRange[10..20]");
    EXPECT_EQ(EntityIdRange(-5, -1).toString(), "EntityIdRange[-5..-1]");
    // The null range prints as Null, yet subMap treats it as 0..0.
    EXPECT_TRUE(EntityIdRange().isNull());
    EXPECT_EQ(EntityIdRange().toString(), "EntityIdRange[Null]");
}

} // namespace
