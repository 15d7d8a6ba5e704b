/*
 * Tests the attachment upload and download tasks and their state enumerations: the state tables
 * and the values outside them, the null tasks, construction and text form, and equality over every
 * member. LogCapture checks that none of this writes a log line.
 */
#include "attachment_task/AttachmentDownloadTask.h"
#include "attachment_task/AttachmentUploadTask.h"

#include "EntityTestSupport.h"
#include "EnumerationChecks.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

namespace {

TEST(AttachmentTaskStateTest, TablesFallbacksAndLogLines)
{
    // Upload states are only 1 and 2, so 3, 0 and -1 lie outside its table; download adds
    // Completed as 3, so 4 lies outside.
    expectEnumeration<AttachmentUploadTaskState>(
        { { 1, "Active" }, { 2, "Paused" } }, 1, "Unexpected value:", { 3, 0, -1 }, true);
    expectEnumeration<AttachmentDownloadTaskState>({ { 1, "Active" }, { 2, "Paused" }, { 3, "Completed" } },
        1, "Unexpected value:", { 0, 4, 255 }, true);
}

// Shared because both task types have the same null shape: id 0, no path, the state whose int is
// 1, and a text made of the class name and "[Null]" in place of the fields.
template <typename Task> void expectNullTask(const QString& className)
{
    const Task task;
    EXPECT_TRUE(task.isNull());
    EXPECT_EQ(task.attachmentId(), 0);
    EXPECT_TRUE(task.filePathName().isEmpty());
    EXPECT_EQ(task.state().toInt(), 1);
    EXPECT_EQ(task.toString(), className + "[Null]");
}

TEST(AttachmentTaskTest, NullTasksAreActiveAndPrintNull)
{
    expectNullTask<AttachmentUploadTask>("AttachmentUploadTask");
    expectNullTask<AttachmentDownloadTask>("AttachmentDownloadTask");
}

TEST(AttachmentTaskTest, ConstructedTasksKeepTheirValuesAndPrintThem)
{
    // Catches log lines; the last check requires that building and printing the tasks writes none.
    LogCapture log;
    const AttachmentUploadTask upload(42, "/data/att/42.part", AttachmentUploadTaskState::Paused);
    EXPECT_FALSE(upload.isNull());
    EXPECT_EQ(upload.attachmentId(), 42);
    EXPECT_EQ(upload.filePathName(), "/data/att/42.part");
    EXPECT_EQ(upload.state(), AttachmentUploadTaskState::Paused);
    EXPECT_EQ(upload.toString(),
        "AttachmentUploadTask[m_attachmentId=42, m_filePathName=/data/att/42.part, m_state.name()=Paused]");

    const AttachmentDownloadTask download(7, "f", AttachmentDownloadTaskState::Completed);
    EXPECT_EQ(download.toString(),
        "AttachmentDownloadTask[m_attachmentId=7, m_filePathName=f, m_state.name()=Completed]");

    // No checks on the values: an id 0 with no path is still a task.
    const AttachmentUploadTask bare(0, QString(), AttachmentUploadTaskState::Active);
    EXPECT_FALSE(bare.isNull());
    // The bare task matches the null one in id, path and state, so this inequality shows that
    // equality also compares nullness.
    EXPECT_NE(bare, AttachmentUploadTask());
    EXPECT_TRUE(log.texts().isEmpty());
}

// Each task below changes one member of the base, so a member left out of equality would fail its
// own line.
TEST(AttachmentTaskTest, EqualityTakesEveryMember)
{
    const AttachmentDownloadTask base(5, "p", AttachmentDownloadTaskState::Active);
    EXPECT_EQ(base, AttachmentDownloadTask(5, "p", AttachmentDownloadTaskState::Active));
    EXPECT_NE(base, AttachmentDownloadTask(6, "p", AttachmentDownloadTaskState::Active));
    EXPECT_NE(base, AttachmentDownloadTask(5, "q", AttachmentDownloadTaskState::Active));
    EXPECT_NE(base, AttachmentDownloadTask(5, "p", AttachmentDownloadTaskState::Paused));
}

} // namespace
