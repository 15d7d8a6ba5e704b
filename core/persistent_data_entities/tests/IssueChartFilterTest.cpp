/*
 * Tests IssueChartFilter matching, equality, hashing and text form, and IssueChart's stored
 * members and text form. issue() builds the TextMessageProperties of a candidate message.
 * FilterFields holds every filter argument with empty defaults, so a case sets only the criteria
 * it tests through designated initialisers and builds the filter through filter(). The matching
 * table checks each case against three candidates that differ in author, room, assignees, type,
 * status and priority.
 */
#include "chart/IssueChartFilter.h"
#include "chart/IssueChart.h"

#include "EntityTestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The defaults are Task, Backlog and Normal, so candidates built with only assignees differ from
// each other just in who is assigned.
TextMessageProperties issue(const QList<qint64>& assignees, IssueType::Value type = IssueType::Task,
    IssueStatus::Value status = IssueStatus::Backlog,
    TextMessagePriority::Value priority = TextMessagePriority::Normal)
{
    TextMessageProperties properties;
    properties.setIssueAssignees(assignees);
    properties.setIssueType(type);
    properties.setIssueStatus(status);
    properties.setPriority(priority);
    return properties;
}

// Designated initialisers must follow declaration order, so the cases below name the fields in
// this order.
struct FilterFields
{
    FlatSet<qint64> userIds = {};
    FlatSet<qint64> roomIds = {};
    QList<qint64> assigneeIds = {};
    FlatSet<IssueType> issueTypes = {};
    FlatSet<IssueStatus> issueStatuses = {};
    FlatSet<TextMessagePriority> priorities = {};
    bool includeUnassigned = false;

    IssueChartFilter filter() const
    {
        return IssueChartFilter(
            userIds, roomIds, assigneeIds, issueTypes, issueStatuses, priorities, includeUnassigned);
    }
};

TEST(IssueChartFilterTest, MatchMatrix)
{
    // Candidate messages: author, room, properties.
    struct Candidate
    {
        qint64 userId;
        qint64 roomId;
        TextMessageProperties properties;
    };
    const Candidate unassigned { 1, 10, issue({}) };
    const Candidate assigned4And9 { 1, 10, issue({ 4, 9 }) };
    // Unlike the first two candidates, this one differs in author, room and every issue property.
    const Candidate assigned9 { 2, 20,
        issue({ 9 }, IssueType::Bug, IssueStatus::Done, TextMessagePriority::High) };
    const Candidate candidates[] = { unassigned, assigned4And9, assigned9 };

    struct Case
    {
        const char* what;
        FilterFields fields;
        bool expected[3];
    };
    // expected holds one result per candidate, in the order of the candidates array. An empty
    // criterion admits everything, but "unassigned only" shows that includeUnassigned alone admits
    // just the unassigned candidate. In "one criterion fails", candidate 2 matches author and room
    // but has priority High rather than Low, so nothing matches.
    const Case cases[] = {
        { "empty filter admits all", {}, { true, true, true } },
        { "assignee 4 only", { .assigneeIds = { 4 } }, { false, true, false } },
        { "unassigned only", { .includeUnassigned = true }, { true, false, false } },
        { "assignee 9 or unassigned", { .assigneeIds = { 9 }, .includeUnassigned = true },
            { true, true, true } },
        { "assignee list in any order", { .assigneeIds = { 7, 9, 3 } }, { false, true, true } },
        { "author", { .userIds = { 2 } }, { false, false, true } },
        { "room", { .roomIds = { 10, 30 } }, { true, true, false } },
        { "issue type", { .issueTypes = { IssueType::Bug } }, { false, false, true } },
        { "issue status", { .issueStatuses = { IssueStatus::Backlog, IssueStatus::ToDo } },
            { true, true, false } },
        { "priority", { .priorities = { TextMessagePriority::High, TextMessagePriority::Blocker } },
            { false, false, true } },
        { "all criteria at once",
            { .userIds = { 2 },
                .roomIds = { 20 },
                .assigneeIds = { 9 },
                .issueTypes = { IssueType::Bug },
                .issueStatuses = { IssueStatus::Done },
                .priorities = { TextMessagePriority::High } },
            { false, false, true } },
        { "one criterion fails",
            { .userIds = { 2 }, .roomIds = { 20 }, .priorities = { TextMessagePriority::Low } },
            { false, false, false } },
    };
    for (const Case& c : cases) {
        const IssueChartFilter filter = c.fields.filter();
        for (int i = 0; i < 3; ++i) {
            const Candidate& m = candidates[i];
            EXPECT_EQ(filter.matches(m.userId, m.roomId, m.properties), c.expected[i])
                << c.what << ", candidate " << i;
        }
    }
}

TEST(IssueChartFilterTest, EqualityAndHashCoverEveryMember)
{
    const FilterFields base { .userIds = { 1 },
        .roomIds = { 2 },
        .assigneeIds = { 3, 4 },
        .issueTypes = { IssueType::Bug },
        .issueStatuses = { IssueStatus::Done },
        .priorities = { TextMessagePriority::Low },
        .includeUnassigned = false };
    // Each of the seven variants changes exactly one member of base, so each must compare unequal
    // and hash apart.
    QList<FilterFields> variants(7, base);
    variants[0].userIds = { 9 };
    variants[1].roomIds = {};
    // assigneeIds is a QList, so { 4, 3 } differs from { 3, 4 }, while the FlatSet members ignore
    // the order they are given in.
    variants[2].assigneeIds = { 4, 3 }; // order counts for the list
    variants[3].issueTypes = { IssueType::Bug, IssueType::Epic };
    variants[4].issueStatuses = { IssueStatus::ToDo };
    variants[5].priorities = { TextMessagePriority::Trivial };
    variants[6].includeUnassigned = true;

    EXPECT_EQ(base.filter(), base.filter());
    // A filter built separately from a copy of the same fields must hash the same under the same
    // seed.
    EXPECT_EQ(qHash(base.filter(), 17), qHash(FilterFields(base).filter(), 17));
    QSet<size_t> hashes { qHash(base.filter(), 17) };
    for (const FilterFields& variant : variants) {
        EXPECT_NE(variant.filter(), base.filter()) << variant.filter().toString().toStdString();
        hashes.insert(qHash(variant.filter(), 17));
    }
    // Not a guarantee of hashing, but every member must feed the hash: with
    // one left out two of these would collide for sure.
    EXPECT_EQ(hashes.size(), 8);
    // The seed must feed the hash as well.
    EXPECT_NE(qHash(base.filter(), 1), qHash(base.filter(), 2));

    QHash<IssueChartFilter, int> index;
    index.insert(base.filter(), 1);
    // An equal key replaces the entry instead of adding a second one, so one entry remains and it
    // holds the later value 2.
    index.insert(FilterFields(base).filter(), 2);
    EXPECT_EQ(index.size(), 1);
    EXPECT_EQ(index.value(base.filter()), 2);
}

TEST(IssueChartFilterTest, TextForm)
{
    const FilterFields fields { .userIds = { 2, 1 },
        .assigneeIds = { 5 },
        .issueTypes = { IssueType::Epic, IssueType::Bug },
        .priorities = { TextMessagePriority::Blocker },
        .includeUnassigned = true };
    // Set members print sorted, so userIds { 2, 1 } shows as {1,2}. Enum values print as numbers:
    // Bug and Epic as {3,4}, and Blocker as {0}.
    EXPECT_EQ(fields.filter().toString(),
        "IssueChartFilter[m_userIds={1,2}, m_roomIds={}, m_assigneeIds={5}, m_issueTypes={3,4}, "
        "m_issueStatuses={}, m_priorities={0}, m_includeUnassigned=true]");
}

TEST(IssueChartTest, DefaultIsEmptyAndMembersAreKept)
{
    const IssueChart empty;
    EXPECT_TRUE(empty.textMessageIdsByIssueStatus().isEmpty());
    EXPECT_TRUE(empty.roomIds().isEmpty());
    EXPECT_TRUE(empty.userIds().isEmpty());
    EXPECT_TRUE(empty.assigneeIds().isEmpty());

    IssueChart::TextMessageIdsByIssueStatus byStatus;
    // Given as { 30, 10 }, the ids come back as 10, 30.
    byStatus.insert(IssueStatus::Done, FlatSet<qint64> { 30, 10 });
    // The constructor takes the ids by status, then room ids, user ids and assignee ids, as the
    // text form below confirms.
    const IssueChart chart(byStatus, { 1 }, { 2, 3 }, { 4 });
    EXPECT_EQ(
        chart.textMessageIdsByIssueStatus().value(IssueStatus::Done).toList(), (QList<qint64> { 10, 30 }));
    EXPECT_EQ(chart.userIds(), (QList<qint64> { 2, 3 }));
    EXPECT_EQ(empty.toString(),
        "IssueChart[m_textMessageIdsByIssueStatus={}, m_roomIds={}, m_userIds={}, m_assigneeIds={}]");
    IssueChart::TextMessageIdsByIssueStatus two = byStatus;
    two.insert(IssueStatus::Backlog, FlatSet<qint64> { 5 });
    // Each status is printed with its id count rather than its ids (Backlog holds one id, Done
    // two), and the statuses appear in ascending order.
    EXPECT_EQ(IssueChart(two, { 1 }, { 2, 3 }, { 4 }).toString(),
        "IssueChart[m_textMessageIdsByIssueStatus={Backlog:1,Done:2}, m_roomIds={1}, m_userIds={2,3}, "
        "m_assigneeIds={4}]");
    // Both copy construction and assignment must keep the value equal to its source.
    IssueChart copy = chart;
    EXPECT_EQ(copy, chart);
    copy = empty;
    EXPECT_EQ(copy, empty);
}

} // namespace
