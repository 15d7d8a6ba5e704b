// Uploads through share-files and attach-files with curl -F over TLS, the
// tasks that carry them (record, stored data, checksum), and the hash task
// alone.
#include "WebApiTestSupport.h"

#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "CreateAttachmentResponse.h"
#include "LogCapture.h"
#include "RoomEngine.h"
#include "TextMessageEngine.h"
#include "impl/AttachmentJsonRequestHandlers.h"
#include "impl/JsonRequestHandler.h"
#include "impl/JsonRequestHandlerTasks.h"
#include "impl/websockets/JsonEvent.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HALVET_HAS_ASAN 1
#include <sanitizer/allocator_interface.h>
#endif
#endif
#ifndef HALVET_HAS_ASAN
#define HALVET_HAS_ASAN 0
#endif

using namespace web_api_test;
using namespace http_request_processor_impl;

namespace {

QByteArray sha1Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

class UploadRoutesTest : public WebApiFixture
{
protected:
    void SetUp() override
    {
        WebApiFixture::SetUp();
        m_alice = addUser(QStringLiteral("alice"), QStringLiteral("pw"));
        m_roomId = engine()->roomEngine()->nextRoomId();
        engine()->roomEngine()->createRoom(
            Room(m_roomId, RoomType::Public, QStringLiteral("team"), RoomProperties(), 1000, 1000),
            UserToRoomRelationSet({ UserToRoomRelation(m_alice, m_roomId, UserToRoomRelationProperties()) }));
        m_messageId
            = engine()->textMessageEngine()->createTextMessage(m_alice, m_roomId, 0, TextMessageType::Regular,
                TextMarkupType::TextPlain, QStringLiteral("files"), TextMessageProperties());
        startServer();
        m_session = login(QStringLiteral("alice"), QStringLiteral("pw"));
    }

    // A file in the test folder with these bytes; its path.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    CurlReply post(const QString& path, const QStringList& forms)
    {
        QStringList args { QStringLiteral("-H"),
            QStringLiteral("Authorization: Bearer ") + QString::fromLatin1(m_session) };
        for (const QString& form : forms) {
            args << QStringLiteral("-F") << form;
        }
        return curl(QStringLiteral("/api/v1/") + path, args);
    }

    QList<Attachment> attachmentsOf(qint64 textMessageId)
    {
        return engine()->attachmentEngine()->attachmentsByTextMessageId(textMessageId).attachments();
    }

    QString storedPathOf(qint64 attachmentId) const
    {
        return AttachmentFileStorage::instance(m_server.get())->attachmentFilePath(attachmentId);
    }

    qint64 m_alice = 0;
    qint64 m_roomId = 0;
    qint64 m_messageId = 0;
    QByteArray m_session;
};

TEST_F(UploadRoutesTest, ChecksumsDecideTheState)
{
    const QByteArray bytes = "attachment bytes";
    const QString path = writeFile(QStringLiteral("a.bin"), bytes);
    struct Case
    {
        const char* name;
        QString header;
        AttachmentState state;
        QByteArray storedChecksum;
    };
    const QList<Case> cases = {
        { "right checksum",
            QStringLiteral(";headers=\"Content-SHA1: %1\"").arg(QString::fromLatin1(sha1Hex(bytes))),
            AttachmentState::ReadyForDownloadFromServerToClient, sha1Hex(bytes) },
        { "no checksum: the computed one is kept", QString(),
            AttachmentState::ReadyForDownloadFromServerToClient, sha1Hex(bytes) },
        { "wrong checksum: the client's is kept",
            QStringLiteral(";headers=\"Content-SHA1: %1\"").arg(QString(40, '0')),
            AttachmentState::ChecksumVerificationOnServerSideMismatch, QByteArray(40, '0') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 messageId
            = engine()->textMessageEngine()->createTextMessage(m_alice, m_roomId, 0, TextMessageType::Regular,
                TextMarkupType::TextPlain, QStringLiteral("x"), TextMessageProperties());
        const CurlReply reply
            = post(QStringLiteral("messages/%1/attachments").arg(messageId), { "f=@" + path + c.header });
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        const QList<Attachment> attachments = attachmentsOf(messageId);
        ASSERT_EQ(attachments.size(), 1);
        EXPECT_EQ(attachments.first().attachmentState(), c.state);
        EXPECT_EQ(attachments.first().fileChecksum().toHex(), c.storedChecksum);
        EXPECT_EQ(attachments.first().fileName(), QStringLiteral("a.bin"));
        QFile stored(AttachmentFileStorage::instance(m_server.get())
                         ->attachmentFilePath(attachments.first().attachmentId()));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_EQ(stored.readAll(), bytes);
    }
}

TEST_F(UploadRoutesTest, AttachFilesRefusals)
{
    const QString path = writeFile(QStringLiteral("a.bin"), "bytes");
    const QString empty = writeFile(QStringLiteral("empty.bin"), QByteArray());
    struct Case
    {
        const char* name;
        QString path;
        QStringList forms;
        int status;
        QString errorText;
    };
    const QList<Case> cases = {
        { "a missing message", "messages/999999/attachments", { "f=@" + path }, 400, "Invalid message ID" },
        { "no file part", QStringLiteral("messages/%1/attachments").arg(m_messageId), { "m=text" }, 400,
            "At least one attachment required" },
        { "an empty file is no attachment", QStringLiteral("messages/%1/attachments").arg(m_messageId),
            { "f=@" + empty }, 400, "At least one attachment required" },
        { "an id beyond 64 bits", "messages/99999999999999999999/attachments", { "f=@" + path }, 400,
            "Message ID required" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CurlReply reply = post(c.path, c.forms);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.errorText(), c.errorText);
    }
    EXPECT_TRUE(attachmentsOf(m_messageId).isEmpty());
}

TEST_F(UploadRoutesTest, ShareFilesPostsOneMessagePerRoomId)
{
    const QString path = writeFile(QStringLiteral("a.bin"), "shared bytes");
    const QString message = QStringLiteral("m={\"content\":\"hi\"};type=application/json");
    const CurlReply reply
        = post(QStringLiteral("share-files?rid=%1&rid=%1").arg(m_roomId), { message, "f=@" + path });
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const TextMessageSet messages
        = engine()->textMessageEngine()->textMessagesAfterTextMessageId(m_roomId, m_messageId, 10);
    ASSERT_EQ(messages.size(), 2);
    QSet<qint64> attachmentIds;
    for (const TextMessage& posted : messages) {
        EXPECT_EQ(posted.text(), QStringLiteral("hi"));
        EXPECT_EQ(posted.userId(), m_alice);
        const QList<Attachment> attachments = attachmentsOf(posted.textMessageId());
        ASSERT_EQ(attachments.size(), 1);
        EXPECT_EQ(attachments.first().attachmentState(), AttachmentState::ReadyForDownloadFromServerToClient);
        attachmentIds << attachments.first().attachmentId();
    }
    EXPECT_EQ(attachmentIds.size(), 2);

    struct Case
    {
        const char* name;
        QString query;
        QStringList forms;
        QString errorText;
    };
    QString manyRooms;
    for (int i = 0; i <= ShareFilesJsonRequestHandler::MaxRoomIds; ++i) {
        manyRooms += QStringLiteral("&rid=%1").arg(m_roomId);
    }
    const QList<Case> refusals = {
        { "roomId wins over rid even when none parses", QStringLiteral("roomId=abc&rid=%1").arg(m_roomId),
            { message }, "Room ID required" },
        { "too many room ids", manyRooms.mid(1), { message }, "Too many room IDs" },
        { "no JSON part", QStringLiteral("rid=%1").arg(m_roomId), { "f=@" + path },
            "Message part not found" },
        { "JSON part that does not parse", QStringLiteral("rid=%1").arg(m_roomId),
            { "m={;type=application/json" }, QString() },
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        const CurlReply refused = post(QStringLiteral("share-files?") + c.query, c.forms);
        EXPECT_EQ(refused.status, 400);
        if (!c.errorText.isEmpty()) {
            EXPECT_EQ(refused.errorText(), c.errorText);
        } else {
            EXPECT_TRUE(refused.errorText().startsWith(QStringLiteral("JSON Parse Error: ")))
                << refused.body.toStdString();
        }
    }
    EXPECT_EQ(
        engine()->textMessageEngine()->textMessagesAfterTextMessageId(m_roomId, m_messageId, 10).size(), 2);
}

// The memory this process (the server runs in it) holds now, in KiB: the
// live heap under AddressSanitizer, whose quarantine keeps freed blocks
// resident, else the resident size.
qint64 memoryInUseKiB()
{
#if HALVET_HAS_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return statm.readAll().split(' ').value(1).toLongLong() * 4;
#endif
}

TEST_F(UploadRoutesTest, ALargeUploadStaysOnDisk)
{
    const qint64 size = 150 * 1024 * 1024;
    const QString path = m_dir.filePath(QStringLiteral("large.bin"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }
    QTemporaryDir spool;
    const QByteArray oldTmpDir = qgetenv("TMPDIR");
    qputenv("TMPDIR", spool.path().toLocal8Bit());
    const qint64 before = memoryInUseKiB();
    qint64 peak = before;
    // Sampled while the event loop serves the upload.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&peak] { peak = std::max(peak, memoryInUseKiB()); });
    sampler.start(20);
    const CurlReply reply
        = post(QStringLiteral("messages/%1/attachments").arg(m_messageId), { "f=@" + path });
    sampler.stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qint64 growthMiB = (peak - before) / 1024;
    qputenv("TMPDIR", oldTmpDir);
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString() << reply.error.toStdString();
    const QList<Attachment> attachments = attachmentsOf(m_messageId);
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments.first().fileSize(), size);
    EXPECT_EQ(attachments.first().attachmentState(), AttachmentState::ReadyForDownloadFromServerToClient);
    // A body held in memory would show as 150 MiB at least.
    EXPECT_LT(growthMiB, 64) << "memory in use grew by " << growthMiB << " MiB";
    EXPECT_TRUE(QDir(spool.path()).isEmpty()) << QDir(spool.path()).entryList().join(' ').toStdString();
}

// The tasks in process, under a handler of alice's that never replies.
class UploadTasksTest : public UploadRoutesTest
{
protected:
    JsonRequestHandler* newHandler()
    {
        auto* handler = new JsonRequestHandler();
        handler->init(m_alice, QByteArray(), nullptr, m_processor);
        m_handlers.emplace_back(handler);
        return handler;
    }
    static QSharedPointer<QFile> openFile(const QString& path)
    {
        auto file = QSharedPointer<QFile>::create(path);
        EXPECT_TRUE(file->open(QIODevice::ReadOnly));
        return file;
    }
    // Runs the task and waits for its one `finished`; the results seen.
    QList<JsonResponse> runToEnd(JsonRequestHandlerTask* task)
    {
        QList<JsonResponse> results;
        QObject::connect(
            task, &JsonRequestHandlerTask::finished, [&results](const JsonResponse& r) { results << r; });
        const JsonResponse started = task->run();
        if (!started.isOk()) {
            return { started };
        }
        EXPECT_TRUE(QTest::qWaitFor([&results] { return !results.isEmpty(); }, 20000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return results;
    }
    std::vector<std::unique_ptr<JsonRequestHandler>> m_handlers;
};

TEST_F(UploadTasksTest, FilesOfAMessageStopAtTheFirstFailure)
{
    const QSharedPointer<QFile> first = openFile(writeFile(QStringLiteral("one.bin"), "one"));
    const QSharedPointer<QFile> third = openFile(writeFile(QStringLiteral("three.bin"), "three"));
    const QList<AttachmentFilePart> parts
        = { AttachmentFilePart(QStringLiteral("one.bin"), QByteArray(), first),
              AttachmentFilePart(QStringLiteral("two.bin"), QByteArray(), QSharedPointer<QFile>()),
              AttachmentFilePart(QStringLiteral("three.bin"), QByteArray(), third) };
    const QList<JsonResponse> results
        = runToEnd(new AddAttachmentsTask(m_roomId, m_messageId, parts, newHandler()));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().statusCode().value(), 500);
    EXPECT_EQ(results.first().errorText(), QStringLiteral("Can't start CreateAttachmentRequest processing"));
    const QList<Attachment> attachments = attachmentsOf(m_messageId);
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments.first().fileName(), QStringLiteral("one.bin"));
    EXPECT_EQ(attachments.first().attachmentState(), AttachmentState::ReadyForDownloadFromServerToClient);
}

// An attachment task that is handed a response as its request handler would.
class AnsweredAddAttachmentTask : public AddAttachmentTask
{
public:
    using AddAttachmentTask::AddAttachmentTask;
    void answer(client_server_protocol::Response* response) { onResponseCreated(response); }
};

TEST_F(UploadTasksTest, TheNullAttachmentStopsBeforeAnythingIsStored)
{
    const QSharedPointer<QFile> file = openFile(writeFile(QStringLiteral("one.bin"), "one"));
    const QString orphan = AttachmentFileStorage::instance(m_server.get())->attachmentFilePath(0);
    auto* task = new AnsweredAddAttachmentTask(m_roomId, m_messageId,
        AttachmentFilePart(QStringLiteral("one.bin"), QByteArray(), file), newHandler());
    QList<JsonResponse> results;
    QObject::connect(
        task, &JsonRequestHandlerTask::finished, [&results](const JsonResponse& r) { results << r; });
    task->answer(new client_server_protocol::CreateAttachmentResponse(0, Attachment()));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().statusCode().value(), 500);
    EXPECT_EQ(results.first().errorText(), QStringLiteral("Cannot create Attachment."));
    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_TRUE(engine()->attachmentEngine()->attachmentByAttachmentId(0).isNull());
}

TEST_F(UploadTasksTest, HashTaskAlone)
{
    AttachmentEngine* attachments = engine()->attachmentEngine();
    const QByteArray bytes = "hash me";
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    struct Case
    {
        const char* name;
        QByteArray sent;
        bool hasFile;
        bool deleteFirst;
        int status;
        AttachmentState state;
        QByteArray checksum;
        QStringList criticalLines;
    };
    const QList<Case> cases = {
        { "no checksum sent", QByteArray(), true, false, 200, AttachmentState::ReadyForDownloadFromServerToClient,
            digest, {} },
        { "equal", digest, true, false, 200, AttachmentState::ReadyForDownloadFromServerToClient, digest, {} },
        { "different", QByteArray(20, 'x'), true, false, 200,
            AttachmentState::ChecksumVerificationOnServerSideMismatch, QByteArray(20, 'x'),
            { QStringLiteral("\"ChecksumVerificationOnServerSideMismatch\" : \"h.bin\" : \"%1\"") } },
        // As over the client protocol: failed, never left in progress.
        { "no file to hash", digest, false, false, 500, AttachmentState::ChecksumVerificationOnServerSideFailed,
            digest, { QStringLiteral("\"NoSuchFileError\"") } },
        { "deleted while hashing", QByteArray(), true, true, 500, AttachmentState::Initial, QByteArray(), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Attachment created
            = attachments->createAttachment(m_messageId, QStringLiteral("h.bin"), bytes.size());
        attachments->updateAttachment(Attachment(created.attachmentId(), m_messageId, m_roomId,
            AttachmentState::ChecksumVerificationOnServerSideInProgress, QStringLiteral("h.bin"),
            bytes.size(), c.sent, AttachmentProperties(), 1000, 1000));
        if (c.hasFile) {
            ASSERT_TRUE(AttachmentFileStorage::instance(m_server.get())
                            ->writeAttachmentFile(created.attachmentId(), bytes));
        }
        auto* task = new CalculateAttachmentHashTask(created.attachmentId(),
            AttachmentFilePart(QStringLiteral("h.bin"), c.sent, QSharedPointer<QFile>()), newHandler());
        if (c.deleteFirst) {
            attachments->deleteAttachment(created.attachmentId());
        }
        LogCapture log;
        const QList<JsonResponse> results = runToEnd(task);
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results.first().statusCode().value(), c.status);
        QStringList expectedLines;
        for (const QString& line : c.criticalLines) {
            expectedLines << (line.contains(QLatin1String("%1")) ? line.arg(storedPathOf(created.attachmentId()))
                                                                 : line);
        }
        EXPECT_EQ(log.texts(QtCriticalMsg), expectedLines) << log.texts().join('\n').toStdString();
        if (c.deleteFirst) {
            EXPECT_EQ(results.first().errorText(), QStringLiteral("Attachment not found by attachment ID"));
            continue;
        }
        if (!c.hasFile) {
            EXPECT_EQ(results.first().errorText(), QStringLiteral("Attachment hash calculation error"));
        }
        const Attachment after = attachments->attachmentByAttachmentId(created.attachmentId());
        EXPECT_EQ(after.attachmentState(), c.state);
        EXPECT_EQ(after.fileChecksum(), c.checksum);
    }
}

TEST(JsonEventTypeTest, Names)
{
    const QStringList names = { "TextMessagesCreated", "TextMessagesUpdated", "TextMessageDeleted",
        "RoomCreated", "RoomUpdated", "RoomDeleted" };
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(JsonEventType::name(i), names.at(i));
    }
    for (int value : { 6, -1 }) {
        LogCapture log;
        EXPECT_EQ(JsonEventType::name(value), QString::number(value));
        EXPECT_EQ(log.texts(QtCriticalMsg),
            QStringList { QStringLiteral("Unexpected JsonEventType value: %1").arg(value) });
    }
}

} // namespace
