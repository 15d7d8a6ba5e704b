/*
 * Tests the enum-like value types in two ways. Table checks through expectEnumeration cover each
 * type's number-to-name table, its fallback and its critical log line for unknown numbers. Direct
 * checks cover allValues order, comparison and storage size, the UserStatus transition table and
 * the PermissionState override rule. Values are built from raw numbers and compared with literal
 * lists. LogCapture is read to pin down exactly which critical lines appear, or that none do.
 */
#include "enums/AttachmentState.h"
#include "enums/IssueStatus.h"
#include "enums/IssueType.h"
#include "enums/LocalDataItemDataType.h"
#include "enums/PermissionState.h"
#include "enums/RoomType.h"
#include "enums/TextMarkupType.h"
#include "enums/TextMessagePriority.h"
#include "enums/TextMessageType.h"
#include "enums/UserStatus.h"

#include "EntityTestSupport.h"
#include "EnumerationChecks.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Each call passes the table, the number fromInt falls back to, the expected log prefix, the
// unknown numbers, and whether name() logs the bare number. The first unknown number also builds a
// value directly. For example, UserStatus::fromInt(7) must give 1 (Suspended) and log "Unexpected
// intValue: 7", and a UserStatus built from 7 must be named "7".
TEST(EnumerationsTest, TablesFallbacksAndLogLines)
{
    expectEnumeration<UserStatus>({ { 0, "Active" }, { 1, "Suspended" }, { 2, "DeletionInProgress" } }, 1,
        "Unexpected intValue:", { 7, 3, -1 }, false);
    expectEnumeration<PermissionState>({ { 0, "Denied" }, { 1, "Granted" }, { 2, "Inherited" } }, 2,
        "Unexpected intValue:", { 3, -1, 255 }, false);
    expectEnumeration<RoomType>(
        { { 0, "Private" }, { 1, "Public" } }, 0, "Unexpected value:", { 9, 2, -1 }, false);
    expectEnumeration<TextMarkupType>({ { 1, "TextPlain" }, { 2, "TextHtml" }, { 3, "TextMarkdown" },
                                          { 4, "TextCode" }, { 5, "TextLatex" } },
        1, "Unexpected value:", { 0, 6, -1 }, false);
    expectEnumeration<TextMessagePriority>({ { 0, "Blocker" }, { 1, "Critical" }, { 2, "High" },
                                               { 3, "Normal" }, { 4, "Low" }, { 5, "Trivial" } },
        3, "Unexpected value:", { -1, 6, 255 }, false);
    // The TextMessageType numbers are 256 apart. The unknown list probes values just below and
    // above the listed ones, another multiple of 256 and a negative one, so only exact matches may
    // map to a name.
    expectEnumeration<TextMessageType>({ { 0, "Regular" }, { 256, "Issue" }, { 512, "Meeting" } }, 0,
        "Unexpected value:", { 1, 255, 257, 768, -256 }, false);
    expectEnumeration<IssueType>({ { 1, "Task" }, { 2, "Subtask" }, { 3, "Bug" }, { 4, "Epic" },
                                     { 5, "Story" }, { 6, "FeatureRequest" }, { 7, "MergeRequest" } },
        1, "Unexpected value:", { 0, 8, -1 }, false);
    // IssueStatus skips 6. Because 6 is also the first unknown number, the directly built value is
    // named "6".
    expectEnumeration<IssueStatus>({ { 1, "Backlog" }, { 2, "ToDo" }, { 3, "InProgress" }, { 4, "ToVerify" },
                                       { 5, "Done" }, { 7, "Declined" } },
        1, "Unexpected value:", { 6, 0, 8 }, false);
    // AttachmentState is the only call with nameLogsBareNumber true. Its name() for a value built
    // from 2 must log "2" without quotes, while every other type quotes the digits.
    expectEnumeration<AttachmentState>(
        { { 1, "Initial" }, { 5, "ChecksumCalculationOnClientSideInProgress" },
            { 7, "ChecksumCalculationOnClientSideFailed" }, { 8, "UploadFromClientToServerInProgress" },
            { 9, "UploadFromClientToServerFailed" }, { 12, "ChecksumVerificationOnServerSideInProgress" },
            { 13, "ChecksumVerificationOnServerSideMismatch" },
            { 14, "ChecksumVerificationOnServerSideFailed" }, { 15, "ReadyForDownloadFromServerToClient" } },
        1, "Unexpected intValue:", { 2, 3, 4, 6, 10, 11, 0, 16 }, true);
    expectEnumeration<LocalDataItemDataType>(
        { { 0, "Undefined" }, { 1, "TextMessagesReadTimestamps" }, { 2, "StorageCache" },
            { 3, "PendingDeletion" }, { 4, "SignInPlaces" } },
        0, "Unexpected value:", { 5, -1 }, false);
}

// Maps values to their toInt numbers so that allValues can be compared with a plain int list, with
// order as part of the comparison.
template <typename T> QList<int> numbersOf(const QList<T>& values)
{
    QList<int> numbers;
    for (const T& v : values) {
        numbers.append(v.toInt());
    }
    return numbers;
}

TEST(EnumerationsTest, AllValuesAscendingAndComplete)
{
    EXPECT_EQ(numbersOf(UserStatus::allValues()), (QList<int> { 0, 1, 2 }));
    EXPECT_EQ(numbersOf(PermissionState::allValues()), (QList<int> { 0, 1, 2 }));
    EXPECT_EQ(numbersOf(IssueType::allValues()), (QList<int> { 1, 2, 3, 4, 5, 6, 7 }));
    // The gap at 6 matches the gap in the IssueStatus table above.
    EXPECT_EQ(numbersOf(IssueStatus::allValues()), (QList<int> { 1, 2, 3, 4, 5, 7 }));
    // Built once: the same list every time.
    EXPECT_EQ(&IssueStatus::allValues(), &IssueStatus::allValues());
}

TEST(EnumerationsTest, ComparisonIsByNumber)
{
    EXPECT_TRUE(TextMessagePriority(TextMessagePriority::Blocker)
        < TextMessagePriority(TextMessagePriority::Trivial));
    EXPECT_TRUE(RoomType(RoomType::Public) == RoomType::Public);
    EXPECT_TRUE(RoomType(RoomType::Public) != RoomType::Private);
    // A 16-bit number survives: the type must not squeeze Meeting into 8 bits.
    EXPECT_EQ(TextMessageType::fromInt(512).toInt(), 512);
    // Meeting is 512, so TextMessageType needs two bytes, while the PermissionState numbers fit in
    // one.
    EXPECT_EQ(sizeof(TextMessageType), 2u);
    EXPECT_EQ(sizeof(PermissionState), 1u);
}

TEST(EnumerationsTest, UserStatusTransitions)
{
    using S = UserStatus;
    struct Case
    {
        S::Value from;
        S::Value to;
        bool allowed;
    };
    // Covers all nine from/to pairs of the three statuses. Only moves to the same state and
    // DeletionInProgress to Active are refused.
    const Case cases[] = {
        { S::Active, S::Active, false },
        { S::Suspended, S::Active, true },
        { S::DeletionInProgress, S::Active, false },
        { S::Active, S::Suspended, true },
        { S::Suspended, S::Suspended, false },
        { S::DeletionInProgress, S::Suspended, true },
        { S::Active, S::DeletionInProgress, true },
        { S::Suspended, S::DeletionInProgress, true },
        { S::DeletionInProgress, S::DeletionInProgress, false },
    };
    // One capture spans the whole table, so a log line from any listed transition fails the check
    // that follows the loop.
    LogCapture log;
    for (const Case& c : cases) {
        EXPECT_EQ(S(c.from).isTransitionAllowed(c.to), c.allowed)
            << S(c.from).name().toStdString() << " -> " << S(c.to).name().toStdString();
    }
    EXPECT_TRUE(log.texts().isEmpty());

    // A target outside the three statuses is refused, and it is the only source of a critical line
    // in this test.
    EXPECT_FALSE(S(S::Active).isTransitionAllowed(static_cast<S::Value>(5)));
    EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { "Unexpected newValue: 5" });
}

TEST(EnumerationsTest, PermissionStateOverriddenBy)
{
    using P = PermissionState;
    const P::Value states[] = { P::Denied, P::Granted, P::Inherited };
    for (P::Value base : states) {
        for (P::Value other : states) {
            // Inherited leaves the base unchanged, while Denied or Granted replace any base. For
            // example, Granted overridden by Inherited stays Granted, and Inherited overridden by
            // Denied becomes Denied.
            const P expected = other == P::Inherited ? P(base) : P(other);
            EXPECT_EQ(P(base).overriddenBy(other), expected)
                << P(base).name().toStdString() << " by " << P(other).name().toStdString();
        }
    }
}

} // namespace
