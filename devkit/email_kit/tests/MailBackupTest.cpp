// The backup file of unsent messages: its byte form, damaged files, and
// the failures of removing it.
#include "impl/MailBackup.h"
#include "SmtpClient.h"

#include "serialization/ArgList.h"

#include "ChildProcess.h"
#include "LogCapture.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

using email_kit_impl::MailBackup;

namespace {

// The sample covers non-ASCII names and subject, CR LF inside the body, a null attachment between
// two real ones, an empty sender, an empty subject and body, and a body format number (7) with no
// named value. Each entry carries a tag.
QList<QueuedMailMessage> sampleQueue()
{
    MailMessage first(MailAddress("a@example.org", "Ä"),
        { MailAddress("b@example.org", "B"), MailAddress("c@x", "") }, "Grüße", "Body\r\nline",
        MailBodyFormat::Html);
    first.addAttachment(MailAttachment(QByteArray("\0\1\2", 3), "data.bin", "application/x-test"));
    first.addAttachment(MailAttachment());
    first.addAttachment(MailAttachment("text", "note.txt"));
    const MailMessage second(
        MailAddress("", ""), { MailAddress("d@example.org", "D") }, "", "", MailBodyFormat(7));
    return { QueuedMailMessage(first, "tag one"), QueuedMailMessage(second, "tag two") };
}

// The same messages as read back: tags are not kept.
QList<QueuedMailMessage> withoutTags(const QList<QueuedMailMessage>& queue)
{
    QList<QueuedMailMessage> result;
    for (const QueuedMailMessage& entry : queue) {
        result.append(QueuedMailMessage(entry.mailMessage(), QString()));
    }
    return result;
}

// True only if the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unopenable file reads as empty, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// serialize and deserialize round-trip every field except the tag.
TEST(MailBackupTest, ByteFormRoundTrip)
{
    const QList<QueuedMailMessage> queue = sampleQueue();
    const QByteArray bytes = MailBackup::serialize(queue);
    QList<QueuedMailMessage> restored;
    ASSERT_TRUE(MailBackup::deserialize(bytes, &restored));
    EXPECT_EQ(restored, withoutTags(queue));
    // The null attachment comes back null; the body format keeps its number.
    EXPECT_TRUE(restored[0].mailMessage().attachments()[1].isNull());
    EXPECT_EQ(qint32(restored[1].mailMessage().bodyFormat()), 7);

    // The layout other tools and older files rely on, item by item.
    ArgList top;
    ASSERT_TRUE(ArgList::fromByteArray(bytes, &top));
    ASSERT_EQ(top.size(), 2);
    ArgList message;
    ASSERT_TRUE(top.get(1, &message));
    // Each message item is sender address, sender name, recipients as [address, name] lists,
    // subject, body, body format as Int8, and attachments. The second sample message shows this
    // with its empty strings and its format 7.
    EXPECT_EQ(message.toString(),
        "ArgList[String[], String[], ArgList[ArgList[String[d@example.org], String[D]]], String[], String[], "
        "Int8:7, ArgList[]]");
}

// Each damaged input makes deserialize return false and leaves the output list exactly as it was.
TEST(MailBackupTest, DamagedBytesAreRefusedWhole)
{
    // Builds the bytes of a one-message backup in the layout above, letting change alter the
    // message list before it is wrapped.
    const auto entry = [](const std::function<void(ArgList&)>& change) {
        ArgList recipient;
        recipient.append(QString("b@example.org"));
        recipient.append(QString("B"));
        ArgList recipients;
        recipients.append(recipient);
        ArgList message;
        message.append(QString("a@example.org"));
        message.append(QString("A"));
        message.append(recipients);
        message.append(QString("S"));
        message.append(QString("Body"));
        message.append(qint8(0));
        message.append(ArgList());
        change(message);
        ArgList top;
        top.append(message);
        return top.toByteArray();
    };
    // Copies list item by item, putting value at index. Only strings, nested lists and Int8 items
    // are copied, which are the only kinds the message from entry holds.
    const auto replaceAt = [](ArgList& list, int index, const auto& value) {
        ArgList rebuilt;
        for (int i = 0; i < list.size(); ++i) {
            if (i == index) {
                rebuilt.append(value);
                continue;
            }
            QString text;
            ArgList nested;
            qint8 number = 0;
            if (list.get(i, &text)) {
                rebuilt.append(text);
            } else if (list.get(i, &nested)) {
                rebuilt.append(nested);
            } else if (list.get(i, &number)) {
                rebuilt.append(number);
            }
        }
        list = rebuilt;
    };
    const QList<QueuedMailMessage> untouched = sampleQueue();
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    // Building blocks for the cases: a recipient with an address only, an attachment with type and
    // file name but no data, and a list whose one item is a string.
    ArgList shortRecipient;
    shortRecipient.append(QString("b@example.org"));
    ArgList recipientsWithShortEntry;
    recipientsWithShortEntry.append(shortRecipient);
    ArgList attachmentWithoutData;
    attachmentWithoutData.append(QString("text/plain"));
    attachmentWithoutData.append(QString("a.txt"));
    ArgList attachments;
    attachments.append(attachmentWithoutData);
    ArgList notAList;
    notAList.append(QString("x"));
    // Covers bytes that are no ArgList, a stream cut short, wrong item kinds (Int32 for Int8,
    // bytes for a string, a string for a message list) and lists one item short.
    const Case cases[] = {
        { "NotAnArgList", "\xff\xff\xff" },
        { "CutShort", entry([](ArgList&) {}).chopped(1) },
        { "TopItemNotAList", notAList.toByteArray() },
        { "MissingAttachments", entry([](ArgList& m) { m.removeLast(); }) },
        { "BodyFormatAsInt32", entry([&](ArgList& m) { replaceAt(m, 5, qint32(0)); }) },
        { "SubjectAsBytes", entry([&](ArgList& m) { replaceAt(m, 3, QByteArray("S")); }) },
        { "RecipientWithoutName", entry([&](ArgList& m) { replaceAt(m, 2, recipientsWithShortEntry); }) },
        { "AttachmentWithoutData", entry([&](ArgList& m) { replaceAt(m, 6, attachments); }) },
    };
    for (const Case& c : cases) {
        // Prefilled with the sample queue, to show that a refused input leaves it untouched.
        QList<QueuedMailMessage> restored = untouched;
        EXPECT_FALSE(MailBackup::deserialize(c.bytes, &restored)) << c.name;
        EXPECT_EQ(restored, untouched) << c.name;
    }
    // The undamaged entry parses to one message. Empty bytes also succeed, and their empty list
    // replaces the previous content.
    QList<QueuedMailMessage> restored;
    EXPECT_TRUE(MailBackup::deserialize(entry([](ArgList&) {}), &restored));
    EXPECT_EQ(restored.size(), 1);
    EXPECT_TRUE(MailBackup::deserialize(QByteArray(), &restored));
    EXPECT_TRUE(restored.isEmpty());
}

TEST(MailBackupTest, FileIsTheFolderPathWithTheNameAppended)
{
    // filePath joins the folder path and the file name as plain text.
    EXPECT_EQ(MailBackup::filePath("/var/mail/"), "/var/mail/.mail.backup");
    // No separator is added: the file lies beside the folder.
    EXPECT_EQ(MailBackup::filePath("/var/mail"), "/var/mail.mail.backup");
}

TEST(MailBackupTest, WriteThenRestoreRemovesTheFile)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const QString path = MailBackup::filePath(folder);
    LogCapture log;
    // An older file at the path is overwritten, not appended to.
    ASSERT_TRUE(writeFile(path, "an older backup"));
    MailBackup::write(folder, sampleQueue());
    EXPECT_EQ(readFile(path), MailBackup::serialize(sampleQueue()));
    // The info line counts the messages and quotes the folder path.
    EXPECT_EQ(
        log.texts(QtInfoMsg), QStringList({ "Backupping  2  messages for session:  \"" + folder + "\"" }));

    log.clear();
    // restore returns the messages without their tags and then removes the file.
    EXPECT_EQ(MailBackup::restore(folder), withoutTags(sampleQueue()));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(
        log.texts(), QStringList({ "Restored  2  messages from previous session:  \"" + folder + "\"" }));

    // Nothing to restore, nothing logged.
    log.clear();
    EXPECT_TRUE(MailBackup::restore(folder).isEmpty());
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(MailBackupTest, NothingIsWrittenForAnEmptyQueueOrAnEmptyFolderPath)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    LogCapture log;
    // An empty queue writes no file.
    MailBackup::write(folder, {});
    EXPECT_FALSE(QFile::exists(MailBackup::filePath(folder)));
    // An empty folder path would put the file in the working folder.
    const QString previousWorkingDir = QDir::currentPath();
    // The working folder is moved into the temporary folder, so the empty-path checks touch
    // nothing else; it is set back at the end.
    QDir::setCurrent(dir.path());
    MailBackup::write(QString(), sampleQueue());
    EXPECT_FALSE(QFile::exists(MailBackup::filePath(QString())));
    // Even with a valid backup present under the empty path, restore ignores it and leaves the
    // file in place.
    ASSERT_TRUE(writeFile(MailBackup::filePath(QString()), MailBackup::serialize(sampleQueue())));
    EXPECT_TRUE(MailBackup::restore(QString()).isEmpty());
    EXPECT_TRUE(QFile::exists(MailBackup::filePath(QString())));
    // None of these calls logs anything.
    EXPECT_TRUE(log.texts().isEmpty());
    QDir::setCurrent(previousWorkingDir);
}

TEST(MailBackupTest, UnparsableFileIsLoggedWithItsBytesAndNotUsed)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    // Two bytes that do not parse as a backup.
    ASSERT_TRUE(writeFile(MailBackup::filePath(folder), "\x1a\x01"));
    LogCapture log;
    EXPECT_TRUE(MailBackup::restore(folder).isEmpty());
    // The critical line shows the file's bytes escaped.
    EXPECT_EQ(
        log.texts(QtCriticalMsg), QStringList({ "Failed to parse serialized SMTP backup:  \"\\x1A\\x01\"" }));
}

TEST(MailBackupTest, UnreadableAndUncreatableFiles)
{
    QTemporaryDir dir;
    // A folder where the file should be cannot be opened as a file.
    const QString folder = dir.path() + "/";
    // A directory stands at the file's own path.
    ASSERT_TRUE(QDir().mkpath(MailBackup::filePath(folder)));
    LogCapture log;
    EXPECT_TRUE(MailBackup::restore(folder).isEmpty());
    EXPECT_EQ(log.texts(QtCriticalMsg),
        QStringList({ "Failed to open SMTP backup file:  \"" + MailBackup::filePath(folder) + "\"" }));

    log.clear();
    const QString missingFolder = dir.path() + "/missing/";
    // Writing into a folder that does not exist cannot create the file, and this is logged as
    // critical.
    MailBackup::write(missingFolder, sampleQueue());
    EXPECT_EQ(log.texts(QtCriticalMsg),
        QStringList(
            { "Failed to create SMTP backup file:  \"" + MailBackup::filePath(missingFolder) + "\"" }));
}

TEST(MailBackupTest, ClientDropsRestoredMessagesItWouldNotHaveQueued)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const MailMessage good = sampleQueue()[1].mailMessage();
    // The sender address carries CR LF and a further command line, which a client must not queue.
    const MailMessage injected(MailAddress("a@example.org>\r\nRCPT TO: <victim@example.org", "A"),
        good.recipients(), "S", "B", MailBodyFormat::PlainText);
    // A message with an empty recipient list.
    const MailMessage noRecipients(good.sender(), {}, "S", "B", MailBodyFormat::PlainText);
    ASSERT_TRUE(writeFile(MailBackup::filePath(folder),
        MailBackup::serialize({ QueuedMailMessage(injected, ""), QueuedMailMessage(good, ""),
            QueuedMailMessage(noRecipients, "") })));
    LogCapture log;
    // Destroyed before its first connection attempt (on the next turn of
    // the event loop): the restored messages are still queued.
    SmtpClient* client = SmtpClient::create(
        SmtpClientConfig(SmtpProtocol::Smtp, "127.0.0.1", 9, "u", "p", true), folder, nullptr);
    // One warning per dropped message: the CR LF sender and the empty recipient list.
    EXPECT_EQ(log.texts(QtWarningMsg).size(), 2);
    EXPECT_TRUE(log.texts(QtWarningMsg).value(0).startsWith("Dropping a message of the SMTP backup:"));
    delete client;
    // What is left of the queue is the one sound message.
    QList<QueuedMailMessage> left;
    // After the client is gone, the backup file holds the sound message only.
    ASSERT_TRUE(MailBackup::deserialize(readFile(MailBackup::filePath(folder)), &left));
    EXPECT_EQ(left, QList<QueuedMailMessage>({ QueuedMailMessage(good, "") }));
}

// In a folder the process may not change (as root, it first becomes
// "nobody"): the backup cannot be removed, so it is neither used nor
// replaced. Prints the log lines and the number restored.
HALVET_CHILD_SCENARIO(backupInLockedFolder)
{
    // As root, supplementary groups, then group, then user are dropped in that order, because
    // after setuid the process could no longer change its group. Any failure ends the child with
    // code 2.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
        std::printf("cannot drop privileges\n");
        finishChildScenario(2);
    }
    // The folder comes from the arguments passed by the parent test.
    const QString folder = childScenarioArguments().value(0);
    LogCapture log;
    // Both calls try to remove the backup, and each failure logs the same critical line, which the
    // parent expects twice.
    const int restored = MailBackup::restore(folder).size();
    MailBackup::write(folder, sampleQueue());
    // The count comes first, then every captured log line, so the parent can compare the whole
    // output exactly.
    std::printf("restored %d\n", restored);
    for (const QString& text : log.texts()) {
        std::printf("%s\n", qPrintable(text));
    }
    finishChildScenario(0);
}

TEST(MailBackupTest, BackupThatCannotBeRemovedIsNeitherUsedNorReplaced)
{
    QTemporaryDir base;
    const QString locked = base.path() + "/locked";
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString folder = locked + "/";
    const QByteArray original = MailBackup::serialize(sampleQueue().mid(0, 1));
    ASSERT_TRUE(writeFile(MailBackup::filePath(folder), original));
    // Read and enter rights for all; write rights are added per path below.
    const QFileDevice::Permissions readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup
        | QFileDevice::ReadOther | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    // The base folder keeps its owner write bit, so the locked folder inside it can still be
    // removed at clean-up.
    ASSERT_TRUE(QFile::setPermissions(base.path(), readable | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(MailBackup::filePath(folder), readable));
    // The locked folder loses write permission, so a non-root process can neither create nor
    // remove entries in it.
    ASSERT_TRUE(QFile::setPermissions(locked, readable));

    const ChildRun run
        = runChildScenario("backupInLockedFolder", QProcessEnvironment::systemEnvironment(), { folder });
    // Write permission is given back before any assertion, so a failed check still leaves a folder
    // the temporary directory can delete.
    QFile::setPermissions(locked, readable | QFileDevice::WriteOwner);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.standardOutput.toStdString() << run.standardError.toStdString();
    const QString failed = "Failed to remove SMTP backup:  \"" + MailBackup::filePath(folder) + "\"";
    // restore gives nothing back, and the removal failure is reported twice.
    EXPECT_EQ(QString::fromUtf8(run.standardOutput), "restored 0\n" + failed + "\n" + failed + "\n");
    // The backup still holds exactly the first sample message, unchanged.
    EXPECT_EQ(readFile(MailBackup::filePath(folder)), original);
}

} // namespace
