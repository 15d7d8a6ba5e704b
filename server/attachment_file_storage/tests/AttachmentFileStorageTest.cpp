// The attachment file store over a server without a listener: the path rule,
// chunks through the cache of open files, whole-file and thumbnail
// operations, deletion with pruning, and the checksum verification.
#include "AttachmentFileStorage.h"
#include "AttachmentEngine.h"
#include "AttachmentTestSupport.h"
#include "EngineEvents.h"
#include "LogCapture.h"
#include "RoomEngine.h"
#include "SchedulerDelay.h"
#include "SessionTestSupport.h"
#include "TextMessageEngine.h"
#include "UserEngine.h"
#include "impl/AttachmentChecksumCalculator.h"
#include "impl/AttachmentFile.h"
#include "impl/AttachmentFileCopier.h"
#include "impl/AttachmentFilePool.h"
#include "impl/AttachmentFileStorageImpl.h"
#include "misc/TimeRange.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <functional>
#include <list>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using attachment_file_storage_impl::AttachmentChecksumCalculator;
using attachment_file_storage_impl::AttachmentFile;
using attachment_file_storage_impl::AttachmentFilePool;
using attachment_file_storage_impl::AttachmentFileStorageImpl;
using attachment_test::ManualGreenClock;
using attachment_test::openFilesBelow;

// Every attachment newAttachment makes belongs to a message by kAuthor in kRoom; user 2 is the
// room's only other member.
constexpr qint64 kAuthor = 1;
constexpr qint64 kRoom = 10;

class AttachmentFileStorageTest : public session_test::SessionServerFixture
{
protected:
    void SetUp() override
    {
        SessionServerFixture::SetUp();
        startServer();
        addUser(kAuthor);
        addUser(2);
        addRoom(kRoom, { kAuthor, 2 });
        // instance makes the store on the first call; the tests that follow use that same object.
        m_storage = AttachmentFileStorage::instance(m_server.get());
    }

    // A new attachment of a new message of the author.
    qint64 newAttachment(qint64 fileSize, const QByteArray& checksum = QByteArray())
    {
        // Each call adds a new text message, so attachments made in one test never share a
        // message.
        const qint64 textMessageId
            = engine()->textMessageEngine()->createTextMessage(kAuthor, kRoom, 0, TextMessageType::Regular,
                TextMarkupType::TextPlain, QStringLiteral("files"), TextMessageProperties());
        const Attachment created = engine()->attachmentEngine()->createAttachment(
            textMessageId, QStringLiteral("a.bin"), fileSize);
        // The upload state and the declared checksum are set here; the verification compares
        // against that checksum, and the default empty one ends in a mismatch.
        engine()->attachmentEngine()->updateAttachment(
            created.withAttachmentState(AttachmentState::UploadFromClientToServerInProgress)
                .withFileChecksum(checksum));
        return created.attachmentId();
    }
    AttachmentState stateOf(qint64 attachmentId)
    {
        return engine()->attachmentEngine()->attachmentByAttachmentId(attachmentId).attachmentState();
    }
    QString attachmentsDir() const { return m_dir.filePath(QStringLiteral("attachments")); }
    QString pathOf(qint64 attachmentId) const { return m_storage->attachmentFilePath(attachmentId); }
    static QByteArray contentOf(const QString& path)
    {
        QFile file(path);
        // A missing or unreadable file reads as empty, so a check that expects an empty result
        // also holds when there is no file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    AttachmentFilePool* pool() const
    {
        // The cast depends on instance returning an AttachmentFileStorageImpl, which the
        // object-name test checks.
        return static_cast<AttachmentFileStorageImpl*>(m_storage)->attachmentFilePool();
    }
    static void writeFile(const QString& path, const QByteArray& data)
    {
        // The ASSERTs end only this helper when they fail; the calling test keeps running and
        // reports the failure.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(data), data.size());
    }

    AttachmentFileStorage* m_storage = nullptr;
};

TEST_F(AttachmentFileStorageTest, OneStorePerServerUnderItsQualifiedName)
{
    EXPECT_EQ(AttachmentFileStorage::instance(m_server.get()), m_storage);
    EXPECT_EQ(m_storage->parent(), m_server.get());
    EXPECT_EQ(
        m_storage->objectName(), QStringLiteral("attachment_file_storage_impl::AttachmentFileStorageImpl"));
}

TEST_F(AttachmentFileStorageTest, PathIsTheSha1OfTheIdsLittleEndianBytesSplitTwoTwoRest)
{
    const struct
    {
        qint64 attachmentId;
        const char* relativePath;
    } cases[] = {
        { 1, "3d/a8/9ee273be13437e7ecf760f3fbd4dc0e8d1fe" },
        { 2, "b0/aa/4b549f325cca9c9dfa6ce1bd6072aeaeac71" },
        { 391, "3d/87/c9a28cef2784c95327423fd2ff8ec5ee5b8e" },
        { 0x0102030405060708, "bd/f4/f1e774ecc1fadcd82108d8d0cced4df641f3" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attachmentId);
        EXPECT_EQ(m_storage->attachmentFilePath(c.attachmentId),
            attachmentsDir() + QLatin1Char('/') + QLatin1String(c.relativePath));
        // The thumbnail path is the file's path with "_thumb.png" appended, so it sits in the same
        // folder as the file.
        EXPECT_EQ(AttachmentFileStorage::thumbnailFilePath(m_storage->attachmentFilePath(c.attachmentId)),
            attachmentsDir() + QLatin1Char('/') + QLatin1String(c.relativePath)
                + QStringLiteral("_thumb.png"));
    }
}

TEST_F(AttachmentFileStorageTest, ChunksAppendInOrderUpToTheDeclaredSize)
{
    // Declared size 10: the first chunk, 4 bytes at offset 0, leaves the next valid offset at 4.
    const qint64 id = newAttachment(10);
    // The first chunk makes both folder levels.
    EXPECT_EQ(m_storage->appendAttachmentChunk(id, 0, "abcd", 10), AppendAttachmentChunkError::Ok);
    EXPECT_TRUE(QFileInfo(QFileInfo(pathOf(id)).absolutePath()).isDir());
    EXPECT_EQ(contentOf(pathOf(id)), "abcd");

    const struct
    {
        const char* what;
        qint64 offset;
        QByteArray data;
        AppendAttachmentChunkError expected;
    } refused[] = {
        { "the same chunk again", 0, "abcd", AppendAttachmentChunkError::WrongChunkOffsetError },
        { "a gap", 5, "e", AppendAttachmentChunkError::WrongChunkOffsetError },
        { "a negative offset", -1, "e", AppendAttachmentChunkError::WrongChunkOffsetError },
        { "one byte past the size", 4, "efghijk", AppendAttachmentChunkError::ChunkDataTooLongError },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_storage->appendAttachmentChunk(id, c.offset, c.data, 10), c.expected);
        EXPECT_EQ(contentOf(pathOf(id)), "abcd") << "nothing written";
    }
    // Refused chunks do not move the attachment out of its upload state.
    EXPECT_EQ(stateOf(id), AttachmentState::UploadFromClientToServerInProgress);

    // The chunk that ends exactly at the size completes the upload: the file
    // is closed and dropped, the verification begins.
    EXPECT_EQ(m_storage->appendAttachmentChunk(id, 4, "efghij", 10), AppendAttachmentChunkError::Ok);
    // Offset 4 plus 6 bytes gives exactly 10, the declared size, and completes the file.
    EXPECT_EQ(contentOf(pathOf(id)), "abcdefghij");
    EXPECT_EQ(stateOf(id), AttachmentState::ChecksumVerificationOnServerSideInProgress);
    EXPECT_EQ(pool()->attachmentFileCount(), 0);
    // Its checksum is empty, so the verification ends in a mismatch.
    EXPECT_TRUE(server_test::waitUntil(
        [&] { return stateOf(id) == AttachmentState::ChecksumVerificationOnServerSideMismatch; }));
    // The hashing thread reads the file meanwhile; once it is through, no
    // handle on the file is left.
    EXPECT_TRUE(server_test::waitUntil([&] { return openFilesBelow(attachmentsDir()).isEmpty(); }))
        << openFilesBelow(attachmentsDir()).join(QLatin1Char(' ')).toStdString();
}

TEST_F(AttachmentFileStorageTest, AppendFailsWithFileWriteErrorWhereNoFileCanBeMade)
{
    const qint64 id = newAttachment(10);
    // A regular file where the first folder level must go (root ignores
    // permissions, a file in the way does not).
    const QString firstLevel = QFileInfo(QFileInfo(pathOf(id)).absolutePath()).absolutePath();
    // Making the first folder level fails because a regular file holds its name, and that failure
    // comes back as FileWriteError.
    writeFile(firstLevel, "in the way");
    EXPECT_EQ(
        m_storage->appendAttachmentChunk(id, 0, "abcd", 10), AppendAttachmentChunkError::FileWriteError);
    QFile::remove(firstLevel);
    // A folder where the file must go.
    ASSERT_TRUE(QDir().mkpath(pathOf(id)));
    EXPECT_EQ(
        m_storage->appendAttachmentChunk(id, 0, "abcd", 10), AppendAttachmentChunkError::FileWriteError);
}

TEST_F(AttachmentFileStorageTest, IdleFileClosesAfterFiveSecondsAndTheNextChunkResumesAtItsSize)
{
    ManualGreenClock clock;
    LogCapture log;
    const qint64 id = newAttachment(9);
    ASSERT_EQ(m_storage->appendAttachmentChunk(id, 0, "abc", 9), AppendAttachmentChunkError::Ok);
    // Trace: append at 0 ms, read at 4000, now 8900 is 4900 ms after the read, so the file stays
    // open; 101 more makes 5001 ms idle and it closes.
    clock.advance(4000);
    // A read restarts the time as an append does.
    QByteArray read;
    ASSERT_TRUE(m_storage->readAttachmentChunk(id, 0, 3, &read));
    clock.advance(4900);
    EXPECT_EQ(openFilesBelow(attachmentsDir()), QStringList { pathOf(id) });
    EXPECT_FALSE(log.contains(QStringLiteral("AttachmentFile-s count: 0")));

    clock.advance(101);
    EXPECT_TRUE(openFilesBelow(attachmentsDir()).isEmpty());
    EXPECT_EQ(pool()->attachmentFileCount(), 0);
    // Closing an idle file logs the pool's new count exactly once.
    EXPECT_EQ(log.texts(QtDebugMsg).filter(QStringLiteral("AttachmentFile-s count:")),
        QStringList { QStringLiteral("AttachmentFile-s count: 0") });

    // The closed file already holds 3 bytes, so the next offset comes from its size on disk: 0 is
    // refused and 3 is accepted.
    EXPECT_EQ(
        m_storage->appendAttachmentChunk(id, 0, "abc", 9), AppendAttachmentChunkError::WrongChunkOffsetError);
    EXPECT_EQ(m_storage->appendAttachmentChunk(id, 3, "def", 9), AppendAttachmentChunkError::Ok);
    EXPECT_EQ(contentOf(pathOf(id)), "abcdef");
}

TEST_F(AttachmentFileStorageTest, AppendAfterADownloadOpenedTheFileReadOnly)
{
    ManualGreenClock clock;
    const qint64 id = newAttachment(9);
    ASSERT_EQ(m_storage->appendAttachmentChunk(id, 0, "abc", 9), AppendAttachmentChunkError::Ok);
    // Idle past IdleCloseMillis, the file is closed and dropped from the pool, so the next read
    // opens it afresh.
    clock.advance(AttachmentFile::IdleCloseMillis + 100);
    ASSERT_EQ(pool()->attachmentFileCount(), 0);
    // A member looks at the part uploaded so far: the file opens read-only.
    QByteArray read;
    ASSERT_TRUE(m_storage->readAttachmentChunk(id, 0, 100, &read));
    EXPECT_EQ(read, "abc");
    // The append must succeed although the pool's handle was opened only for reading.
    EXPECT_EQ(m_storage->appendAttachmentChunk(id, 3, "def", 9), AppendAttachmentChunkError::Ok);
    // A read after the append sees the new bytes: from offset 2, "cdef".
    ASSERT_TRUE(m_storage->readAttachmentChunk(id, 2, 100, &read));
    EXPECT_EQ(read, "cdef");
    EXPECT_EQ(m_storage->appendAttachmentChunk(id, 6, "ghi", 9), AppendAttachmentChunkError::Ok);
    EXPECT_EQ(contentOf(pathOf(id)), "abcdefghi");
}

TEST_F(AttachmentFileStorageTest, ReadsAtMostWhatTheFileHoldsAfterTheOffset)
{
    // Id 7 has no attachment record; whole-file writes and chunk reads work from the path alone.
    const qint64 id = 7;
    ASSERT_TRUE(m_storage->writeAttachmentFile(id, "0123456789"));
    const struct
    {
        qint64 offset;
        int length;
        bool ok;
        QByteArray expected;
    } cases[] = {
        { 0, 4, true, "0123" },
        { 8, 100, true, "89" },
        { 10, 5, true, "" },
        { 11, 5, true, "" },
        { 3, 0, true, "" },
        { 0, 2147483647, true, "0123456789" },
        { -1, 4, false, "untouched" },
        { 0, -1, false, "untouched" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("offset %1 length %2").arg(c.offset).arg(c.length).toStdString());
        QByteArray out = "untouched";
        EXPECT_EQ(m_storage->readAttachmentChunk(id, c.offset, c.length, &out), c.ok);
        EXPECT_EQ(out, c.expected);
    }
    QByteArray out = "untouched";
    // Id 8 was never written, so there is no file to open.
    EXPECT_FALSE(m_storage->readAttachmentChunk(8, 0, 4, &out)) << "no such file";
    EXPECT_EQ(out, "untouched");
}

TEST_F(AttachmentFileStorageTest, OpenFilesStayBoundedClosingTheLeastRecentlyUsed)
{
    const int count = 1000;
    // Written directly: the store's whole-file write syncs each to disk.
    for (qint64 id = 1; id <= count; ++id)
        writeFile(pathOf(id), QByteArray::number(id));
    // Taken after the writes, so that it counts only the descriptors the pool's reads hold.
    const int descriptorsBefore = attachment_test::openFileDescriptorCount();
    QByteArray out;
    int mostOpen = 0;
    for (qint64 id = 2; id <= count; ++id) {
        ASSERT_TRUE(m_storage->readAttachmentChunk(id, 0, 16, &out));
        ASSERT_EQ(out, QByteArray::number(id));
        // Attachment 1 is read between all others: never the least recent.
        ASSERT_TRUE(m_storage->readAttachmentChunk(1, 0, 16, &out));
        if (id % 100 == 0) {
            // Sampled every 100 reads; once the pool is full the open count stays at the maximum.
            mostOpen = qMax(mostOpen, int(openFilesBelow(attachmentsDir()).size()));
        }
    }
    // The pool keeps exactly its maximum open, no more, once more files than that have been read.
    EXPECT_EQ(mostOpen, AttachmentFilePool::MaxOpenFileCount);
    // Other threads of the server open a descriptor now and then.
    EXPECT_LE(attachment_test::openFileDescriptorCount(),
        descriptorsBefore + AttachmentFilePool::MaxOpenFileCount + 8);
    const QStringList open = openFilesBelow(attachmentsDir());
    EXPECT_EQ(open.size(), AttachmentFilePool::MaxOpenFileCount);
    EXPECT_TRUE(open.contains(pathOf(1)));
    EXPECT_TRUE(open.contains(pathOf(count)));
    EXPECT_FALSE(open.contains(pathOf(2)));
    // With M = MaxOpenFileCount, the files left open are 1 plus the last M - 1 ids read, count - M
    // + 2 up to count; count - M + 1 is the newest one already evicted.
    EXPECT_FALSE(open.contains(pathOf(count - AttachmentFilePool::MaxOpenFileCount + 1)));
    EXPECT_TRUE(open.contains(pathOf(count - AttachmentFilePool::MaxOpenFileCount + 2)));
}

TEST_F(AttachmentFileStorageTest, WholeFileWritesReplaceWhatIsThereAndWhatIsCached)
{
    const qint64 id = newAttachment(6);
    ASSERT_EQ(m_storage->appendAttachmentChunk(id, 0, "abc", 6), AppendAttachmentChunkError::Ok);
    // The whole-file write replaces what the chunk wrote, and the read that follows shows no stale
    // cached handle is used.
    ASSERT_TRUE(m_storage->writeAttachmentFile(id, "whole file"));
    QByteArray out;
    ASSERT_TRUE(m_storage->readAttachmentChunk(id, 0, 100, &out));
    EXPECT_EQ(out, "whole file");
    // An empty write still leaves a regular file of size 0 rather than removing it.
    EXPECT_TRUE(m_storage->writeAttachmentFile(id, QByteArray()));
    EXPECT_TRUE(QFileInfo(pathOf(id)).isFile());
    EXPECT_EQ(QFileInfo(pathOf(id)).size(), 0);
}

TEST_F(AttachmentFileStorageTest, CopyPlacesAFileOnlyWhereNoneIs)
{
    QTemporaryFile source;
    ASSERT_TRUE(source.open());
    source.write("uploaded");
    source.flush();
    QTemporaryFile empty;
    ASSERT_TRUE(empty.open());
    ASSERT_TRUE(m_storage->writeAttachmentFile(2, "already here"));

    // The no-op deleter keeps the shared pointer from freeing the stack-held temporary files.
    const QSharedPointer<QFile> sourcePointer(&source, [](QFile*) {});
    const QSharedPointer<QFile> emptyPointer(&empty, [](QFile*) {});
    const struct
    {
        const char* what;
        qint64 attachmentId;
        QSharedPointer<QFile> file;
        bool ok;
        QByteArray content;
    } cases[] = {
        { "no file", 1, QSharedPointer<QFile>(), false, QByteArray() },
        { "an empty file", 1, emptyPointer, false, QByteArray() },
        { "a file already in place", 2, sourcePointer, false, "already here" },
        { "a new file", 3, sourcePointer, true, "uploaded" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_storage->copyAttachmentFile(c.attachmentId, c.file), c.ok);
        EXPECT_EQ(contentOf(pathOf(c.attachmentId)), c.content);
    }
    // The copy must leave the source open and in place for its owner.
    EXPECT_TRUE(source.isOpen()) << "the source stays as it was";
    EXPECT_TRUE(QFileInfo::exists(source.fileName()));
}

// The identity of a file on disk and the number of names it has.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0;
};

// A path with no file, or one stat cannot read, gives nullopt.
std::optional<FileIdentity> identityOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    // Device and inode together tell whether two paths are names of the same file; links counts
    // its names.
    return FileIdentity { st.st_dev, st.st_ino, st.st_nlink };
}

// What placeAttachmentFile reported: nothing yet, or once, and whether
// that was inside the call.
struct Placement
{
    // Each done call adds one to reports; a count above 1 would mean the outcome was reported
    // twice.
    int reports = 0;
    bool placed = false;
    bool reportedInsideTheCall = false;
    // Set once placeAttachmentFile returns, so a done that ran before that sees false here.
    bool callReturned = false;
};

class PlacementTest : public AttachmentFileStorageTest
{
protected:
    AttachmentFileStorageImpl* storageImpl() const
    {
        return static_cast<AttachmentFileStorageImpl*>(m_storage);
    }

    // A file outside the store with these bytes, open for reading like an
    // upload's temporary file.
    QSharedPointer<QFile> sourceFile(const QByteArray& content)
    {
        // The counter makes a new name on each call, so no two sources in a test share a file.
        const QString path = m_sources.filePath(QStringLiteral("upload-%1").arg(++m_sourceCount));
        writeFile(path, content);
        auto file = QSharedPointer<QFile>::create(path);
        EXPECT_TRUE(file->open(QIODevice::ReadOnly));
        return file;
    }

    Placement* place(qint64 attachmentId, const QSharedPointer<QFile>& file,
        const QList<qint64>& sameContentAttachmentIds = {}, QObject* receiver = nullptr)
    {
        // A std::list keeps every Placement at its address as more are added, so the pointer
        // captured by done stays valid.
        auto* placement = &m_placements.emplace_back();
        // Unless a receiver is given, m_receiver, which lives as long as the fixture, receives the
        // report.
        m_storage->placeAttachmentFile(attachmentId, file, sameContentAttachmentIds,
            receiver ? receiver : &m_receiver, [placement](bool placed) {
                ++placement->reports;
                placement->placed = placed;
                // True when done runs before placeAttachmentFile returns, i.e. the placement
                // finished inside the call.
                placement->reportedInsideTheCall = !placement->callReturned;
            });
        placement->callReturned = true;
        return placement;
    }

    bool waitForReport(const Placement* placement)
    {
        // 60 s leaves room for copies made off the main thread on a slow machine.
        return server_test::waitUntil([placement] { return placement->reports > 0; }, 60000);
    }

    // Links fail with this errno value for sources outside the
    // attachments folder, as for an upload spooled on another file system,
    // or for every source.
    void failLinks(int error, bool onlyFromOutside)
    {
        const QString inside = attachmentsDir() + QLatin1Char('/');
        storageImpl()->setHardLinkFunction(
            [error, onlyFromOutside, inside](const QString& from, const QString& to) {
                // Links between names already inside the store really go through ::link and report
                // its errno on failure.
                if (onlyFromOutside && from.startsWith(inside))
                    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0
                        ? 0
                        : errno;
                // Every other link reports the chosen error, so the store falls back to a copy.
                return error;
            });
    }

    // What lies below the attachments folder, folders included.
    QStringList entriesBelowAttachments() const
    {
        QStringList entries;
        // Hidden entries are included so that a leftover partial file or folder would show up.
        QDirIterator it(attachmentsDir(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            entries.append(QDir(attachmentsDir()).relativeFilePath(it.next()));
        entries.sort();
        return entries;
    }

    QTemporaryDir m_sources;
    int m_sourceCount = 0;
    QObject m_receiver;
    std::list<Placement> m_placements;
};

TEST_F(PlacementTest, OneUploadForManyAttachmentsIsStoredOnceAndEachDeletionTakesOnlyItsName)
{
    const QByteArray content = "the bytes of one upload";
    const QSharedPointer<QFile> upload = sourceFile(content);
    QList<qint64> stored;
    // Each placement gets the ids placed before it: the first has none and links the upload
    // itself, the later ones link to an earlier holder.
    for (const qint64 id : { 1, 2, 3, 4 }) {
        const Placement* placement = place(id, upload, stored);
        ASSERT_EQ(placement->reports, 1);
        EXPECT_TRUE(placement->placed);
        // A link is made at once, so done runs before the call returns.
        EXPECT_TRUE(placement->reportedInsideTheCall) << "a link needs no copy thread";
        stored << id;
    }
    const std::optional<FileIdentity> source = identityOf(upload->fileName());
    ASSERT_TRUE(source);
    // Five names: the upload and attachments 1 to 4.
    EXPECT_EQ(source->links, 5u) << "the upload and its four attachments";
    for (const qint64 id : stored) {
        const std::optional<FileIdentity> file = identityOf(pathOf(id));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->inode, source->inode);
        EXPECT_EQ(contentOf(pathOf(id)), content);
    }

    // The upload's own name goes with its request; one attachment goes with
    // the domain: the others keep their content.
    ASSERT_TRUE(QFile::remove(upload->fileName()));
    EXPECT_TRUE(m_storage->deleteAttachmentFile(2));
    EXPECT_FALSE(QFileInfo::exists(pathOf(2)));
    for (const qint64 id : { 1, 3, 4 }) {
        EXPECT_EQ(contentOf(pathOf(id)), content);
        EXPECT_EQ(identityOf(pathOf(id))->links, 3u);
    }

    // A holder deleted meanwhile is passed over for the next.
    const Placement* next = place(5, upload, { 1, 2 });
    EXPECT_TRUE(next->placed);
    // Attachment 1 still names the upload's inode, so 5 joins it.
    EXPECT_EQ(identityOf(pathOf(5))->inode, source->inode);
}

TEST_F(PlacementTest, WhereLinksFailTheCopyRunsOffTheMainThreadAndLaterOnesLinkToIt)
{
    const struct
    {
        const char* what;
        int error;
        bool onlyFromOutside;
        bool secondIsLinkedToFirst;
    } cases[] = {
        { "an upload on another file system", EXDEV, true, true },
        { "a store without hard links", EPERM, false, false },
        { "too many links to the upload", EMLINK, true, true },
    };
    // Each case takes two fresh ids, 101 and 102, then 103 and 104, and so on.
    qint64 id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        failLinks(c.error, c.onlyFromOutside);
        // Large enough that copying it would hold the main thread for long.
        const qint64 size = 256 * 1024 * 1024;
        const QSharedPointer<QFile> upload = sourceFile("head");
        // The file is grown after the write, so past the leading "head" it holds zeros.
        ASSERT_TRUE(QFile(upload->fileName()).resize(size));
        const qint64 first = ++id;
        const qint64 second = ++id;

        // The call, and every pass of the event loop while the copy runs,
        // is a moment a client's request would wait for. A gap counts
        // without the time the main thread stood ready for a CPU, which a
        // loaded machine adds and the copy does not.
        const pid_t mainThreadId = halvet_test::currentThreadId();
        QElapsedTimer clock;
        clock.start();
        // The time the main thread has spent waiting for a CPU so far; each pass subtracts what it
        // adds.
        qint64 queuedAtLastPass = halvet_test::runQueueWaitNanos(mainThreadId);
        const Placement* placement = place(first, upload);
        EXPECT_EQ(placement->reports, 0) << "the copy is not made inside the call";
        // While the copy runs, nothing is at the attachment's path; the copier writes elsewhere
        // until it is done.
        EXPECT_FALSE(QFileInfo::exists(pathOf(first))) << "no half-made file at the attachment's path";
        qint64 lastPass = 0;
        qint64 longestGap = 0;
        ASSERT_TRUE(server_test::waitUntil(
            [&] {
                const qint64 queued = halvet_test::runQueueWaitNanos(mainThreadId);
                longestGap = std::max(
                    longestGap, clock.elapsed() - lastPass - (queued - queuedAtLastPass) / 1000000);
                lastPass = clock.elapsed();
                queuedAtLastPass = queued;
                return placement->reports > 0;
            },
            120000));
        // Held for the copy, the main thread would have missed its whole
        // duration; a loaded machine gets a bound in proportion.
        const qint64 copyMillis = clock.elapsed();
        // The bound is the larger of 100 ms and half the copy: a 3000 ms copy allows gaps up to
        // 1500 ms.
        EXPECT_LT(longestGap, std::max<qint64>(100, copyMillis / 2))
            << "the main thread waited for the copy (" << copyMillis << " ms)";
        EXPECT_EQ(placement->reports, 1);
        EXPECT_TRUE(placement->placed);
        EXPECT_EQ(QFileInfo(pathOf(first)).size(), size);
        // A different inode shows the file was copied rather than linked.
        EXPECT_NE(identityOf(pathOf(first))->inode, identityOf(upload->fileName())->inode);

        const Placement* later = place(second, upload, { first });
        if (c.secondIsLinkedToFirst) {
            // Linked to the first placement's file, inside the store, the second finishes inside
            // the call.
            EXPECT_TRUE(later->reportedInsideTheCall);
            EXPECT_EQ(identityOf(pathOf(second))->inode, identityOf(pathOf(first))->inode);
        } else {
            ASSERT_TRUE(waitForReport(later));
            EXPECT_EQ(QFileInfo(pathOf(second)).size(), size);
            EXPECT_NE(identityOf(pathOf(second))->inode, identityOf(pathOf(first))->inode);
        }
        EXPECT_TRUE(later->placed);
        // The copies went from beginning to end.
        QFile copy(pathOf(first));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.read(4), "head");
        // Both are deleted so the next case starts from an empty store, which the final check
        // relies on.
        EXPECT_TRUE(m_storage->deleteAttachmentFile(first));
        EXPECT_TRUE(m_storage->deleteAttachmentFile(second));
    }
    EXPECT_EQ(entriesBelowAttachments(), QStringList()) << "no partial file left behind";
}

TEST_F(PlacementTest, PlacementsThatFailLeaveNothingBehind)
{
    // Only links from outside fail, so each placement that gets past its checks goes to the
    // copier.
    failLinks(EXDEV, true);
    const QSharedPointer<QFile> upload = sourceFile("uploaded");
    ASSERT_TRUE(m_storage->writeAttachmentFile(7, "already here"));
    const QSharedPointer<QFile> empty = sourceFile(QByteArray());
    // Still open, so its size is known, but gone by the time it is copied.
    const QSharedPointer<QFile> vanished = sourceFile("gone");
    // Its size is read from the still-open handle, but the copy finds no file to read.
    ASSERT_TRUE(QFile::remove(vanished->fileName()));

    const struct
    {
        const char* what;
        qint64 attachmentId;
        QSharedPointer<QFile> file;
        std::function<void(AttachmentFileStorage*)> meanwhile;
        QByteArray content;
    } cases[] = {
        { "no file", 1, QSharedPointer<QFile>(), {}, QByteArray() },
        { "an empty file", 1, empty, {}, QByteArray() },
        { "a file already in place", 7, upload, {}, "already here" },
        { "a source that cannot be read", 1, vanished, {}, QByteArray() },
        { "the attachment deleted during the copy", 1, upload,
            [](AttachmentFileStorage* storage) { storage->deleteAttachmentFile(1); }, QByteArray() },
        { "its file written during the copy", 1, upload,
            [](AttachmentFileStorage* storage) { storage->writeAttachmentFile(1, "chunked"); }, "chunked" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Placement* placement = place(c.attachmentId, c.file);
        // The action runs right after the call returns, while the copy is still pending.
        if (c.meanwhile)
            c.meanwhile(m_storage);
        ASSERT_TRUE(waitForReport(placement));
        EXPECT_EQ(placement->reports, 1);
        EXPECT_FALSE(placement->placed);
        EXPECT_EQ(contentOf(pathOf(c.attachmentId)), c.content);
        // Whatever the outcome, the partial file next to the attachment's path is gone.
        EXPECT_FALSE(QFileInfo::exists(pathOf(c.attachmentId) + QStringLiteral(".part")));
        EXPECT_EQ(storageImpl()->attachmentFileCopier()->pendingJobCount(), 0);
        // Attachment 1 is cleared between cases so that none sees the one before it.
        m_storage->deleteAttachmentFile(1);
    }
    const QString kept = AttachmentFileStorageImpl::relativeFilePath(7);
    // What remains is the folder of attachment 7's first level, its second level, and its file.
    EXPECT_EQ(entriesBelowAttachments(), QStringList({ kept.left(2), kept.left(5), kept }))
        << "only the file that was there before";
}

TEST_F(PlacementTest, ACopyWhoseReceiverIsGoneStillTakesItsPlace)
{
    failLinks(EXDEV, true);
    const QSharedPointer<QFile> upload = sourceFile("uploaded");
    auto receiver = std::make_unique<QObject>();
    const Placement* placement = place(3, upload, {}, receiver.get());
    // The receiver is destroyed before the copy can finish, so done must not run for it.
    receiver.reset();
    EXPECT_TRUE(server_test::waitUntil(
        [&] { return storageImpl()->attachmentFileCopier()->pendingJobCount() == 0; }));
    EXPECT_EQ(placement->reports, 0);
    // The copy still takes its place at the attachment's path without a receiver.
    EXPECT_EQ(contentOf(pathOf(3)), "uploaded");
}

TEST_F(AttachmentFileStorageTest, ThumbnailsAreWrittenAndReadWhole)
{
    QByteArray out = "untouched";
    // With no thumbnail file, the read fails and leaves the buffer untouched.
    EXPECT_FALSE(m_storage->readAttachmentThumbnailFile(1, &out));
    EXPECT_EQ(out, "untouched");
    ASSERT_TRUE(m_storage->writeAttachmentThumbnailFile(1, "png bytes"));
    ASSERT_TRUE(m_storage->readAttachmentThumbnailFile(1, &out));
    EXPECT_EQ(out, "png bytes");
    // An empty thumbnail is written and read back as empty, not treated as missing.
    ASSERT_TRUE(m_storage->writeAttachmentThumbnailFile(1, QByteArray()));
    ASSERT_TRUE(m_storage->readAttachmentThumbnailFile(1, &out));
    EXPECT_EQ(out, QByteArray());
    // Not a regular file: no thumbnail.
    ASSERT_TRUE(QDir().mkpath(AttachmentFileStorage::thumbnailFilePath(pathOf(2))));
    // A folder at the thumbnail's path makes both the read and the write fail.
    EXPECT_FALSE(m_storage->readAttachmentThumbnailFile(2, &out));
    EXPECT_FALSE(m_storage->writeAttachmentThumbnailFile(2, "png"));
}

TEST_F(AttachmentFileStorageTest, DeletionRemovesFileAndThumbnailAndPrunesEmptyFolders)
{
    // Attachments 1 and 391 share their first folder level.
    enum Content
    {
        // Flags that can be combined, each adding one kind of entry before the deletion.
        File = 1,
        Thumbnail = 2,
        Neighbour = 4,
        HiddenEntry = 8,
        FolderInTheWay = 16
    };
    const struct
    {
        const char* what;
        int content;
        bool ok;
        QStringList remainingBelowAttachments;
    } cases[] = {
        { "nothing", 0, true, {} },
        { "the file", File, true, {} },
        { "the file and its thumbnail", File | Thumbnail, true, {} },
        { "only a thumbnail", Thumbnail, true, {} },
        { "beside a neighbour", File | Thumbnail | Neighbour, true,
            { QStringLiteral("3d"), QStringLiteral("3d/87"),
                QStringLiteral("3d/87/c9a28cef2784c95327423fd2ff8ec5ee5b8e") } },
        { "a hidden entry stays", File | HiddenEntry, true,
            { QStringLiteral("3d"), QStringLiteral("3d/a8"), QStringLiteral("3d/a8/.keep") } },
        { "a folder where the file is", FolderInTheWay, false,
            { QStringLiteral("3d"), QStringLiteral("3d/a8"),
                QStringLiteral("3d/a8/9ee273be13437e7ecf760f3fbd4dc0e8d1fe") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no attachments folder at all.
        QDir(attachmentsDir()).removeRecursively();
        if (c.content & File)
            writeFile(pathOf(1), "content");
        if (c.content & Thumbnail)
            writeFile(AttachmentFileStorage::thumbnailFilePath(pathOf(1)), "png");
        if (c.content & Neighbour)
            writeFile(pathOf(391), "other");
        if (c.content & HiddenEntry)
            writeFile(QFileInfo(pathOf(1)).absolutePath() + QStringLiteral("/.keep"), "");
        // A folder where the file should be makes deletion fail and leaves everything in place.
        if (c.content & FolderInTheWay)
            ASSERT_TRUE(QDir().mkpath(pathOf(1)));

        EXPECT_EQ(m_storage->deleteAttachmentFile(1), c.ok);
        QStringList remaining;
        if (QFileInfo(attachmentsDir()).isDir()) {
            QDirIterator it(attachmentsDir(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                QDirIterator::Subdirectories);
            while (it.hasNext())
                remaining.append(QDir(attachmentsDir()).relativeFilePath(it.next()));
            remaining.sort();
        }
        EXPECT_EQ(remaining, c.remainingBelowAttachments);
        // When nothing is left, pruning reaches the attachments folder itself and removes it.
        EXPECT_EQ(QFileInfo(attachmentsDir()).isDir(), !c.remainingBelowAttachments.isEmpty());
    }
    // The next upload makes the folders again.
    QDir(attachmentsDir()).removeRecursively();
    // After pruning, the first append makes the folders again.
    const qint64 id = newAttachment(3);
    EXPECT_EQ(m_storage->appendAttachmentChunk(id, 0, "ab", 3), AppendAttachmentChunkError::Ok);
    EXPECT_EQ(contentOf(pathOf(id)), "ab");
}

TEST_F(AttachmentFileStorageTest, FilesGoWithTheAttachmentsTheDomainDeletes)
{
    const struct
    {
        const char* what;
        std::function<void(Engine*, qint64 attachmentId, qint64 textMessageId)> deleteInDomain;
    } cases[] = {
        { "the attachment", [](Engine* e, qint64 a, qint64) { e->attachmentEngine()->deleteAttachment(a); } },
        { "its text message",
            [](Engine* e, qint64, qint64 t) { e->textMessageEngine()->deleteTextMessage(t); } },
        { "the room's history",
            [](Engine* e, qint64, qint64) {
                // The range ends a minute ahead, so it covers the message just made.
                e->roomEngine()->clearChatHistory(
                    kRoom, TimeRange(0, QDateTime::currentMSecsSinceEpoch() + 60000));
            } },
        { "the room", [](Engine* e, qint64, qint64) { e->roomEngine()->deleteRoom(kRoom); } },
        { "its author", [](Engine* e, qint64, qint64) { e->userEngine()->deleteUser(kAuthor); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases delete the author or the room, so each is made again when missing.
        if (engine()->userEngine()->userById(kAuthor).isNull())
            addUser(kAuthor);
        if (engine()->roomEngine()->roomById(kRoom).isNull())
            addRoom(kRoom, { kAuthor, 2 });
        const qint64 id = newAttachment(3);
        const qint64 textMessageId
            = engine()->attachmentEngine()->attachmentByAttachmentId(id).textMessageId();
        ASSERT_TRUE(m_storage->writeAttachmentFile(id, "abc"));
        ASSERT_TRUE(m_storage->writeAttachmentThumbnailFile(id, "png"));
        c.deleteInDomain(engine(), id, textMessageId);
        // Only one file is queued per case, and the first slice runs inside the deletion, so the
        // checks need no wait.
        EXPECT_FALSE(QFileInfo::exists(pathOf(id)));
        EXPECT_FALSE(QFileInfo::exists(AttachmentFileStorage::thumbnailFilePath(pathOf(id))));
        // With its only attachment gone, the attachments folder is pruned too.
        EXPECT_FALSE(QFileInfo::exists(attachmentsDir()));
    }
}

// The files of a large deletion do not all go in the turn that announces
// it: each turn takes a few milliseconds' worth, the first of them at once,
// until all are gone.
TEST_F(AttachmentFileStorageTest, TheFilesOfALargeDeletionGoOverSeveralTurns)
{
    QList<qint64> ids;
    for (qint64 id = 1; id <= 1500; ++id) {
        ASSERT_TRUE(m_storage->writeAttachmentFile(id, "x"));
        ids.append(id);
    }
    // Emitted directly: the handler reacts to the event, not to a deletion in the domain.
    emit engine()->engineEvent(RoomDeletedEngineEvent(kRoom, ids, {}));
    EXPECT_FALSE(QFileInfo::exists(pathOf(ids.constFirst()))) << "some at once";
    // 1500 files do not all go within the first slice.
    EXPECT_TRUE(QFileInfo::exists(pathOf(ids.constLast()))) << "not all in the announcing turn";
    // The folders go with their last file.
    EXPECT_TRUE(server_test::waitUntil([&] { return !QFileInfo::exists(attachmentsDir()); }, 90000));
}

TEST_F(AttachmentFileStorageTest, VerificationSetsTheOutcomeStateAndReleasesItself)
{
    const QByteArray content = "the whole file";
    // The matching case declares the SHA-1 of the exact bytes written.
    const QByteArray sha1 = QCryptographicHash::hash(content, QCryptographicHash::Sha1);
    const struct
    {
        const char* what;
        QByteArray declaredChecksum;
        bool hasFile;
        AttachmentState expected;
        // The expected critical log line; empty means none is logged.
        QString criticalLine; // %1: the file's path
    } cases[] = {
        { "a matching checksum", sha1, true, AttachmentState::ReadyForDownloadFromServerToClient, QString() },
        { "another checksum", QByteArray(20, 'x'), true,
            AttachmentState::ChecksumVerificationOnServerSideMismatch,
            QStringLiteral("\"ChecksumVerificationOnServerSideMismatch\" : \"a.bin\" : \"%1\"") },
        { "no checksum", QByteArray(), true, AttachmentState::ChecksumVerificationOnServerSideMismatch,
            QStringLiteral("\"ChecksumVerificationOnServerSideMismatch\" : \"a.bin\" : \"%1\"") },
        { "no file to hash", sha1, false, AttachmentState::ChecksumVerificationOnServerSideFailed,
            QStringLiteral("\"NoSuchFileError\"") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 id = newAttachment(content.size(), c.declaredChecksum);
        // Verification expects this state; newAttachment leaves the attachment in the upload
        // state.
        engine()->attachmentEngine()->setAttachmentState(
            id, AttachmentState::ChecksumVerificationOnServerSideInProgress);
        if (c.hasFile)
            ASSERT_TRUE(m_storage->writeAttachmentFile(id, content));
        LogCapture log;
        // The QPointer becomes null once the calculator has deleted itself.
        QPointer<AttachmentChecksumCalculator> calculator
            = new AttachmentChecksumCalculator(id, m_server.get());
        calculator->start();
        EXPECT_TRUE(server_test::waitUntil([&] { return calculator.isNull(); })) << "released once finished";
        EXPECT_EQ(stateOf(id), c.expected);
        const QStringList expectedLines
            = c.criticalLine.isEmpty() ? QStringList() : QStringList { c.criticalLine.arg(pathOf(id)) };
        // Exactly the expected critical lines are logged, and nothing else at that level.
        EXPECT_EQ(log.texts(QtCriticalMsg), expectedLines);
    }
}

TEST_F(AttachmentFileStorageTest, VerificationOfADeletedAttachmentChangesNothing)
{
    LogCapture log;
    // A file without an attachment record, so the calculator finds no attachment to update.
    ASSERT_TRUE(m_storage->writeAttachmentFile(99, "orphan"));
    QPointer<AttachmentChecksumCalculator> calculator = new AttachmentChecksumCalculator(99, m_server.get());
    calculator->start();
    EXPECT_TRUE(server_test::waitUntil([&] { return calculator.isNull(); }));
    const QStringList critical = log.texts(QtCriticalMsg);
    ASSERT_FALSE(critical.isEmpty());
    // Every critical line is the not-found message, and no record appears for id 99.
    for (const QString& line : critical)
        EXPECT_EQ(line, QStringLiteral("Attachment not found by attachmentId= 99"));
    EXPECT_TRUE(engine()->attachmentEngine()->attachmentByAttachmentId(99).isNull());
}

} // namespace
