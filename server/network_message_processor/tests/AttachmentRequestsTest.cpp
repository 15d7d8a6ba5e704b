// The attachment requests run through the processor on loopback
// connections: uploads in chunks with their outcomes and progress events,
// downloads with the client's length clamped, the states a client may set,
// the reads that must not show another room, thumbnails and deletion.
#include "AppendAttachmentChunkRequest.h"
#include "AppendAttachmentChunkResponse.h"
#include "AttachmentChunkRequest.h"
#include "AttachmentChunkResponse.h"
#include "AttachmentEngine.h"
#include "AttachmentFileInfoRequest.h"
#include "AttachmentFileInfoResponse.h"
#include "AttachmentFileStorage.h"
#include "AttachmentIdToLastModifiedRequest.h"
#include "AttachmentIdToLastModifiedResponse.h"
#include "AttachmentPagesRequest.h"
#include "AttachmentSummaryChecksumsRequest.h"
#include "AttachmentTestSupport.h"
#include "AttachmentThumbnailRequest.h"
#include "AttachmentThumbnailResponse.h"
#include "AttachmentUpdatedEvent.h"
#include "AttachmentUploadProgressEvent.h"
#include "AttachmentsRequest.h"
#include "CreateAttachmentRequest.h"
#include "DeleteAttachmentRequest.h"
#include "LogCapture.h"
#include "MoveAttachmentToAnotherTextMessageRequest.h"
#include "ProcessorTestSupport.h"
#include "RenameAttachmentRequest.h"
#include "SetAttachmentFileChecksumRequest.h"
#include "SetAttachmentThumbnailRequest.h"
#include "TextMessageEngine.h"
#include "UpdateAttachmentStateRequest.h"
#include "impl/AttachmentRequestHandlers.h"
#include "impl/RequestHandlerRegistry.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

using namespace client_server_protocol;

namespace {

// The users' ids are contiguous so SetUp can loop over them; author and member are placed in
// kRoom, while the outsider is in no room.
constexpr qint64 kAuthor = 1;
constexpr qint64 kMember = 2;
constexpr qint64 kOutsider = 3;
constexpr qint64 kRoom = 10;

// Each test starts with three users, one room holding the author and the member, and the server's
// attachment file storage, which the tests use to read and write files directly without going
// through the processor.
class AttachmentRequests : public processor_test::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        for (qint64 id = kAuthor; id <= kOutsider; ++id)
            addUser(id);
        addRoom(kRoom, { kAuthor, kMember });
        m_storage = AttachmentFileStorage::instance(m_server.get());
    }

    // Opens a Windows session for the user on a loopback connection and drains what the login
    // sent, so the next repliesSoFar holds only the test's own traffic.
    session_test::Client& connectUser(qint64 userId)
    {
        session_test::Client& client
            = connectClient(createSession(userId, ClientType::Windows)->userSessionId());
        repliesSoFar(client);
        return client;
    }

    // Posts a plain text message by the author in kRoom and returns its id; an empty text is
    // allowed, which the deletion test relies on.
    qint64 post(const QString& text)
    {
        return engine()->textMessageEngine()->createTextMessage(kAuthor, kRoom, 0, TextMessageType::Regular,
            TextMarkupType::TextPlain, text, TextMessageProperties());
    }

    // An attachment of the author's message in the given state.
    qint64 newAttachment(qint64 fileSize,
        AttachmentState state = AttachmentState::UploadFromClientToServerInProgress,
        const QByteArray& checksum = QByteArray(), qint64 textMessageId = 0)
    {
        // Creates the attachment, then rewrites it with the wanted state and checksum while
        // keeping every other field. If no message id is given, a new message is posted, so every
        // such call gets its own message.
        const Attachment created = engine()->attachmentEngine()->createAttachment(
            textMessageId ? textMessageId : post(QStringLiteral("files")), QStringLiteral("a.bin"), fileSize);
        engine()->attachmentEngine()->updateAttachment(Attachment(created.attachmentId(),
            created.textMessageId(), created.roomId(), state, created.fileName(), created.fileSize(),
            checksum, created.properties(), created.createdUtcMillis(), created.lastModifiedUtcMillis()));
        return created.attachmentId();
    }
    // Reads the attachment back from the engine; after a deletion the result is null.
    Attachment stored(qint64 attachmentId)
    {
        return engine()->attachmentEngine()->attachmentByAttachmentId(attachmentId);
    }
    QString pathOf(qint64 attachmentId) const { return m_storage->attachmentFilePath(attachmentId); }
    // Returns an empty array when the file cannot be opened, so a missing file and an empty file
    // look alike to the tests.
    static QByteArray contentOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The one reply of the response type among what the client got so far;
    // the events before it are left in *events.
    template <typename ResponseClass>
    std::unique_ptr<ResponseClass> answer(
        session_test::Client& client, const Request& request, processor_test::Messages* events = nullptr)
    {
        // Delivers the request and keeps the first reply of the response's type. Ownership is
        // moved out of the list, and every other reply, including a second one of the same type,
        // goes to events when given. A default-constructed ResponseClass serves only to read the
        // type.
        deliver(client, request);
        processor_test::Messages replies = repliesSoFar(client);
        std::unique_ptr<ResponseClass> response;
        for (auto& message : replies) {
            if (message->type() == ResponseClass().type() && !response)
                response.reset(static_cast<ResponseClass*>(message.release()));
            else if (events)
                events->push_back(std::move(message));
        }
        // The failure is non-fatal and null is returned, so callers check the result with
        // ASSERT_TRUE before they use it.
        if (!response)
            ADD_FAILURE() << "no " << ResponseClass().type().name().toStdString();
        return response;
    }

    // The bytes of the upload progress events among the messages.
    static QList<qint64> progressOf(const processor_test::Messages& messages, qint64 attachmentId)
    {
        // Collects numberOfBytesDone in arrival order and skips events for other attachments.
        QList<qint64> bytes;
        for (const auto& message : messages) {
            if (message->type() != NetworkMessageType::AttachmentUploadProgressEvent)
                continue;
            const auto& event = static_cast<const AttachmentUploadProgressEvent&>(*message);
            if (event.attachmentId() == attachmentId)
                bytes.append(event.numberOfBytesDone());
        }
        return bytes;
    }

    AttachmentFileStorage* m_storage = nullptr;
};

// Checks the admission matrix per request kind for the author, a fellow member and an outsider,
// then checks that every registered attachment request has a row.
TEST_F(AttachmentRequests, EachRequestIsAdmittedByTheRuleOfItsKind)
{
    // The attachment hangs on a fresh message by the author; otherMessage is the target for the
    // move request.
    const qint64 id = newAttachment(10);
    const qint64 otherMessage = post(QStringLiteral("more files"));
    struct Row
    {
        std::shared_ptr<Request> request;
        // Admitted for the author of the attachment's message, another
        // member of the room, a user outside it.
        bool author;
        bool member;
        bool outsider;
    };
    const Row rows[] = {
        // Uploading is the author's: his file, his checksum, his states.
        { std::make_shared<AppendAttachmentChunkRequest>(1, id, 0, "x"), true, false, false },
        { std::make_shared<UpdateAttachmentStateRequest>(1, id, AttachmentState::Initial), true, false,
            false },
        { std::make_shared<SetAttachmentFileChecksumRequest>(1, id, QByteArray(20, 's')), true, false,
            false },
        // Reading is every member's.
        { std::make_shared<AttachmentChunkRequest>(1, id, 0, 10), true, true, false },
        { std::make_shared<AttachmentThumbnailRequest>(1, id), true, true, false },
        { std::make_shared<AttachmentsRequest>(1, QList<qint64> { id }), true, true, false },
        { std::make_shared<AttachmentPagesRequest>(1, kRoom, 100), true, true, false },
        // Changing what others see of it is the author's again.
        { std::make_shared<RenameAttachmentRequest>(1, id, QStringLiteral("b.bin")), true, false, false },
        { std::make_shared<DeleteAttachmentRequest>(1, id), true, false, false },
        { std::make_shared<SetAttachmentThumbnailRequest>(1, id, "png"), true, false, false },
        { std::make_shared<MoveAttachmentToAnotherTextMessageRequest>(1, id, otherMessage), true, false,
            false },
        // To one's own latest message in the room.
        { std::make_shared<CreateAttachmentRequest>(1, kRoom, -1, QStringLiteral("c.bin"), 3), true, false,
            false },
        // Answered to all; what an outsider may not see is left out.
        { std::make_shared<AttachmentFileInfoRequest>(1, id), true, true, true },
        { std::make_shared<AttachmentIdToLastModifiedRequest>(1, kRoom, EntityIdRange(1, 100)), true, true,
            true },
        { std::make_shared<AttachmentSummaryChecksumsRequest>(1, 100), true, true, true },
    };
    // Holds the type ids that have a row, so the loop below can spot any registered attachment
    // request left out of the table.
    QSet<qint16> covered;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.request->type().name().toStdString());
        covered.insert(row.request->type().toInt());
        EXPECT_EQ(m_processor->checkPermission(*row.request, kAuthor).isGranted(), row.author);
        EXPECT_EQ(m_processor->checkPermission(*row.request, kMember).isGranted(), row.member);
        EXPECT_EQ(m_processor->checkPermission(*row.request, kOutsider).isGranted(), row.outsider);
    }
    // A request of this kind registered without its row here goes unchecked.
    for (const qint16 typeId : network_message_processor_impl::userRequestTypeIds()) {
        // A request is treated as an attachment request when its type name contains "Attachment".
        if (NetworkMessageType(typeId).name().contains(QStringLiteral("Attachment")))
            EXPECT_TRUE(covered.contains(typeId)) << NetworkMessageType(typeId).name().toStdString();
    }
}

// Each case first gives the file "abcd" with a declared size of 10 and then appends one chunk. For
// example, offset 4 with 7 bytes ends at 11 > 10 and is too long, offset 2 lies behind the 4 bytes
// already stored, and offset 4 with 6 bytes ends exactly at 10, which completes the file as
// "abcdefghij".
TEST_F(AttachmentRequests, AppendAnswersEachOutcomeInItsOwnFieldAndTheExactEndCompletes)
{
    session_test::Client& author = connectUser(kAuthor);
    const struct
    {
        const char* what;
        AttachmentState state;
        bool blockFolder;
        qint64 offset;
        QByteArray chunk;
        AppendAttachmentChunkError expected;
        QByteArray fileAfter;
    } cases[] = {
        { "an upload not begun", AttachmentState::Initial, false, 4, "efgh",
            AppendAttachmentChunkError::WrongAttachmentStateError, "abcd" },
        { "an offset behind the end", AttachmentState::UploadFromClientToServerInProgress, false, 2, "cdef",
            AppendAttachmentChunkError::WrongChunkOffsetError, "abcd" },
        { "one byte past the size", AttachmentState::UploadFromClientToServerInProgress, false, 4, "efghijk",
            AppendAttachmentChunkError::ChunkDataTooLongError, "abcd" },
        { "a file where its folder must go", AttachmentState::UploadFromClientToServerInProgress, true, 4,
            "efgh", AppendAttachmentChunkError::FileWriteError, QByteArray() },
        { "the exact end", AttachmentState::UploadFromClientToServerInProgress, false, 4, "efghij",
            AppendAttachmentChunkError::Ok, "abcdefghij" },
    };
    qint32 requestId = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears every file and blocker from the previous case, so each case starts from an empty
        // attachments folder.
        QDir(m_server->settings().attachmentsDirPath).removeRecursively();
        const qint64 id = newAttachment(10, c.state);
        if (c.blockFolder) {
            // Root ignores permissions; a regular file in the way it does not.
            const QString firstLevel = QFileInfo(QFileInfo(pathOf(id)).absolutePath()).absolutePath();
            ASSERT_TRUE(QDir().mkpath(QFileInfo(firstLevel).absolutePath()));
            QFile blocker(firstLevel);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        } else {
            // The first four bytes go in directly through the storage, so the request under test
            // is the only append the processor sees.
            ASSERT_EQ(m_storage->appendAttachmentChunk(id, 0, "abcd", 10), AppendAttachmentChunkError::Ok);
        }
        // Drops the events produced while the case was set up, so events holds only what the
        // append caused.
        repliesSoFar(author);
        processor_test::Messages events;
        const auto response = answer<AppendAttachmentChunkResponse>(
            author, AppendAttachmentChunkRequest(++requestId, id, c.offset, c.chunk), &events);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->requestId(), requestId);
        EXPECT_EQ(response->attachmentId(), id);
        EXPECT_EQ(response->appendAttachmentChunkError(), c.expected);
        EXPECT_EQ(response->error(), ResponseError()) << "the outcome never travels as the response's error";
        EXPECT_EQ(contentOf(pathOf(id)), c.fileAfter);
        if (c.expected == AppendAttachmentChunkError::Ok) {
            // The last bytes' progress, then the state change, before the answer.
            EXPECT_EQ(progressOf(events, id), QList<qint64> { 10 });
            ASSERT_FALSE(events.empty());
            ASSERT_EQ(events.back()->type(), NetworkMessageType::AttachmentUpdatedEvent);
            EXPECT_EQ(
                static_cast<const AttachmentUpdatedEvent&>(*events.back()).attachment().attachmentState(),
                AttachmentState::ChecksumVerificationOnServerSideInProgress);
        }
    }
}

// From Initial, a client may set any of the client-side states, and from server-side verification
// it may report a failed upload. It may never set a server-side state or leave
// ReadyForDownloadFromServerToClient. A refused request leaves the stored state as it was.
TEST_F(AttachmentRequests, AClientSetsOnlyTheStatesOfItsOwnWork)
{
    session_test::Client& author = connectUser(kAuthor);
    const QString finalText = QStringLiteral("AttachmentState is in it's final state.");
    // Builds the refusal text with the requested state's name.
    const auto refusedText = [](AttachmentState state) {
        return QStringLiteral("AttachmentState %1 cannot be set by a client.").arg(state.name());
    };
    const struct
    {
        AttachmentState from;
        AttachmentState requested;
        QString error;
    } cases[] = {
        { AttachmentState::Initial, AttachmentState::Initial, QString() },
        { AttachmentState::Initial, AttachmentState::ChecksumCalculationOnClientSideInProgress, QString() },
        { AttachmentState::Initial, AttachmentState::ChecksumCalculationOnClientSideFailed, QString() },
        { AttachmentState::Initial, AttachmentState::UploadFromClientToServerInProgress, QString() },
        { AttachmentState::Initial, AttachmentState::UploadFromClientToServerFailed, QString() },
        { AttachmentState::ChecksumVerificationOnServerSideInProgress,
            AttachmentState::UploadFromClientToServerFailed, QString() },
        { AttachmentState::UploadFromClientToServerInProgress,
            AttachmentState::ChecksumVerificationOnServerSideInProgress,
            refusedText(AttachmentState::ChecksumVerificationOnServerSideInProgress) },
        { AttachmentState::UploadFromClientToServerInProgress,
            AttachmentState::ChecksumVerificationOnServerSideMismatch,
            refusedText(AttachmentState::ChecksumVerificationOnServerSideMismatch) },
        { AttachmentState::UploadFromClientToServerInProgress,
            AttachmentState::ChecksumVerificationOnServerSideFailed,
            refusedText(AttachmentState::ChecksumVerificationOnServerSideFailed) },
        { AttachmentState::UploadFromClientToServerInProgress,
            AttachmentState::ReadyForDownloadFromServerToClient,
            refusedText(AttachmentState::ReadyForDownloadFromServerToClient) },
        { AttachmentState::ReadyForDownloadFromServerToClient,
            AttachmentState::ReadyForDownloadFromServerToClient, finalText },
        { AttachmentState::ReadyForDownloadFromServerToClient,
            AttachmentState::UploadFromClientToServerInProgress, finalText },
    };
    qint32 requestId = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(c.from.name(), c.requested.name()).toStdString());
        const qint64 id = newAttachment(10, c.from);
        const auto response = answer<UpdateAttachmentStateResponse>(
            author, UpdateAttachmentStateRequest(++requestId, id, c.requested));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->error().errorText(), c.error);
        EXPECT_EQ(response->error(), c.error.isEmpty() ? ResponseError() : ResponseError(c.error));
        EXPECT_EQ(stored(id).attachmentState(), c.error.isEmpty() ? c.requested : c.from);
    }
}

// Sets the checksum in three steps on one attachment in Initial. The empty first checksum counts
// as none, so the 20-byte one is still accepted and the third is refused; the stored checksum ends
// as sha1, and the state has moved on to the upload.
TEST_F(AttachmentRequests, TheChecksumIsSetOnceAndNeverForAVerifiedFile)
{
    session_test::Client& author = connectUser(kAuthor);
    const QByteArray sha1(20, 's');
    const qint64 id = newAttachment(10, AttachmentState::Initial);
    const struct
    {
        const char* what;
        qint64 attachmentId;
        QByteArray checksum;
        QString error;
    } steps[] = {
        { "an empty checksum is stored as empty", id, QByteArray(), QString() },
        { "so another may follow", id, sha1, QString() },
        { "but no third", id, QByteArray(20, 't'), QStringLiteral("Attachment already has checksum") },
    };
    qint32 requestId = 300;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const auto response = answer<SetAttachmentFileChecksumResponse>(
            author, SetAttachmentFileChecksumRequest(++requestId, step.attachmentId, step.checksum));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->error(), step.error.isEmpty() ? ResponseError() : ResponseError(step.error));
    }
    EXPECT_EQ(stored(id).fileChecksum(), sha1);
    EXPECT_EQ(stored(id).attachmentState(), AttachmentState::UploadFromClientToServerInProgress);

    // A verified file is final, even without a checksum of its own.
    const qint64 verified = newAttachment(10, AttachmentState::ReadyForDownloadFromServerToClient);
    const auto response = answer<SetAttachmentFileChecksumResponse>(
        author, SetAttachmentFileChecksumRequest(++requestId, verified, sha1));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error(), ResponseError(QStringLiteral("AttachmentState is in it's final state.")));
    EXPECT_EQ(stored(verified).attachmentState(), AttachmentState::ReadyForDownloadFromServerToClient);
    EXPECT_TRUE(stored(verified).fileChecksum().isEmpty());
}

// Reads chunks of a 9 MiB file as a member. The length is cut to what the file holds from the
// offset and to one frame's worth; offsets at or past the end give empty data without error, and a
// negative offset or length is refused. The response echoes the offset in every case.
TEST_F(AttachmentRequests, ADownloadReadsNoMoreThanTheFileHoldsAndOneFrameCarries)
{
    session_test::Client& member = connectUser(kMember);
    // Over one frame, incompressible.
    QByteArray content(9 * 1024 * 1024, Qt::Uninitialized);
    // A fixed seed makes the random content the same on every run, and size / 4 is the number of
    // 32-bit words that fill the array.
    QRandomGenerator(41).fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
    const qint64 id = newAttachment(content.size(), AttachmentState::ReadyForDownloadFromServerToClient);
    ASSERT_TRUE(m_storage->writeAttachmentFile(id, content));

    // The handler's cap on a chunk's data; the case "the largest length" expects exactly this many
    // bytes.
    const qint32 frameRoom
        = network_message_processor_impl::AttachmentChunkRequestHandler::MaxDataChunkLength;
    const qint64 size = content.size();
    const QString refused = QStringLiteral("Cannot read attachment chunk");
    const struct
    {
        const char* what;
        qint64 offset;
        qint32 length;
        QString error;
        qint64 dataFrom;
        qint64 dataLength;
    } cases[] = {
        { "a chunk", 1000, 4096, QString(), 1000, 4096 },
        { "the largest length", 0, 2147483647, QString(), 0, frameRoom },
        { "the rest of the file", size - 10, 1024000, QString(), size - 10, 10 },
        { "the end of the file", size, 1024000, QString(), 0, 0 },
        { "past the end", size + 100, 1024000, QString(), 0, 0 },
        { "nothing", 5, 0, QString(), 0, 0 },
        { "a negative offset", -1, 1024000, refused, 0, 0 },
        { "a negative length", 0, -1, refused, 0, 0 },
        { "the most negative length", 0, std::numeric_limits<qint32>::min(), refused, 0, 0 },
    };
    qint32 requestId = 400;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto response = answer<AttachmentChunkResponse>(
            member, AttachmentChunkRequest(++requestId, id, c.offset, c.length));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->error(), c.error.isEmpty() ? ResponseError() : ResponseError(c.error));
        EXPECT_EQ(response->attachmentId(), id);
        EXPECT_EQ(response->offset(), c.offset);
        EXPECT_EQ(response->data().size(), c.dataLength);
        // For the empty cases the expected data is content.mid(0, 0), an empty array.
        EXPECT_TRUE(response->data() == content.mid(c.dataFrom, c.dataLength));
    }

    // The fullest answer fits a frame, also when the connection compresses
    // and the bytes do not.
    const AttachmentChunkResponse fullest(1, ResponseError(), id, 0, content.left(frameRoom));
    // The response is measured both without and with compression, and each must fit
    // DataFrame::DefaultMaxDataLength.
    EXPECT_LE(fullest.toByteArray(false).size(), DataFrame::DefaultMaxDataLength);
    EXPECT_LE(fullest.toByteArray(true).size(), DataFrame::DefaultMaxDataLength);
}

// An outsider asking about a room's attachment gets the same answer as for an unknown id (no file,
// size 0, no error), and an empty id map, so nothing of the room shows.
TEST_F(AttachmentRequests, SizesAndIdsOfARoomAreNotShownToOutsiders)
{
    session_test::Client& member = connectUser(kMember);
    session_test::Client& outsider = connectUser(kOutsider);
    const qint64 id = newAttachment(10);
    // Stores 3 of the 10 declared bytes, so a member sees the file as existing with an uploaded
    // part of 3.
    ASSERT_EQ(m_storage->appendAttachmentChunk(id, 0, "abc", 10), AppendAttachmentChunkError::Ok);

    // Returns whether the file exists on the server together with the uploaded size, after
    // checking that the response is error-free and echoes the id.
    const auto info = [&](session_test::Client& client, qint64 attachmentId) {
        const auto response
            = answer<AttachmentFileInfoResponse>(client, AttachmentFileInfoRequest(500, attachmentId));
        EXPECT_TRUE(response);
        EXPECT_EQ(response->error(), ResponseError());
        EXPECT_EQ(response->attachmentId(), attachmentId);
        return std::make_pair(response->isFileExistOnServer(), response->uploadedPartSize());
    };
    EXPECT_EQ(info(member, id), std::make_pair(true, qint64(3)));
    EXPECT_EQ(info(outsider, id), std::make_pair(false, qint64(0)));
    {
        LogCapture log;
        // An unknown id is answered like a missing file and leaves exactly one critical log line
        // with this text.
        EXPECT_EQ(info(member, 999), std::make_pair(false, qint64(0)));
        EXPECT_EQ(log.texts(QtCriticalMsg),
            QStringList { QStringLiteral("Attachment not fount by attachmentId= 999") });
    }
    const qint64 notBegun = newAttachment(10);
    // With no chunk written there is no file yet, so the answer is (false, 0) although the
    // attachment exists.
    EXPECT_EQ(info(member, notBegun), std::make_pair(false, qint64(0)));

    const auto idMap = [&](session_test::Client& client) {
        const auto response = answer<AttachmentIdToLastModifiedResponse>(
            client, AttachmentIdToLastModifiedRequest(501, kRoom, EntityIdRange(1, 1000)));
        EXPECT_TRUE(response);
        EXPECT_EQ(response->error(), ResponseError());
        EXPECT_EQ(response->roomId(), kRoom);
        EXPECT_EQ(response->requestedAttachmentIdRange(), EntityIdRange(1, 1000));
        // The map's keys come out in ascending order, so the member's list is expected as id
        // followed by notBegun.
        return response->attachmentIdToLastModifiedMap().toMap().keys();
    };
    EXPECT_EQ(idMap(member), (QList<qint64> { id, notBegun }));
    EXPECT_TRUE(idMap(outsider).isEmpty());
}

// The member reads, tries to set and is refused, then the author sets and the member reads the
// stored bytes; finally a directory placed at the thumbnail path makes the write fail.
TEST_F(AttachmentRequests, AThumbnailIsSetByWhoMayRenameAndAFailedWriteIsAnError)
{
    session_test::Client& author = connectUser(kAuthor);
    session_test::Client& member = connectUser(kMember);
    const qint64 id = newAttachment(10, AttachmentState::ReadyForDownloadFromServerToClient);
    // The thumbnail's path is derived from the attachment file's path.
    const QString thumbnailPath = AttachmentFileStorage::thumbnailFilePath(pathOf(id));

    const auto set = [&](session_test::Client& client, qint64 attachmentId, const QByteArray& png) {
        const auto response = answer<SetAttachmentThumbnailResponse>(
            client, SetAttachmentThumbnailRequest(600, attachmentId, png));
        EXPECT_TRUE(response);
        return response ? response->error() : ResponseError();
    };
    const auto read = [&](session_test::Client& client) {
        const auto response
            = answer<AttachmentThumbnailResponse>(client, AttachmentThumbnailRequest(601, id));
        EXPECT_TRUE(response);
        return std::make_pair(response->error(), response->thumbnailImageData());
    };
    // Before any thumbnail is set, reading it gives this error with empty data.
    EXPECT_EQ(read(member),
        std::make_pair(ResponseError(QStringLiteral("Cannot read attachment thumbnail")), QByteArray()));
    // Another member may look at the file but not change its face.
    const ResponseError refused = set(member, id, "not mine");
    // The refusal comes from the admission, as CommonError with a "Permission denied" text, and
    // neither the file nor the thumbnail flag is touched.
    EXPECT_EQ(refused.errorCode(), ResponseErrorCode::CommonError);
    EXPECT_TRUE(refused.errorText().startsWith(QStringLiteral("Permission denied")))
        << refused.errorText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(thumbnailPath));
    EXPECT_FALSE(stored(id).properties().hasThumbnail());

    EXPECT_EQ(set(author, id, "png"), ResponseError());
    EXPECT_TRUE(stored(id).properties().hasThumbnail());
    EXPECT_EQ(read(member), std::make_pair(ResponseError(), QByteArray("png")));

    // A folder where the thumbnail must go: the write fails and says so.
    const qint64 blocked = newAttachment(10, AttachmentState::ReadyForDownloadFromServerToClient);
    // A directory at the thumbnail's path makes writing the thumbnail file fail.
    ASSERT_TRUE(QDir().mkpath(AttachmentFileStorage::thumbnailFilePath(pathOf(blocked))));
    LogCapture log;
    EXPECT_EQ(set(author, blocked, "png"), ResponseError(QStringLiteral("Cannot set attachment thumbnail")));
    EXPECT_TRUE(log.texts(QtCriticalMsg).contains(QStringLiteral("Cannot set attachment thumbnail")));
    EXPECT_FALSE(stored(blocked).properties().hasThumbnail());
}

// Deleting an attachment removes its record, its file and its thumbnail. The message is removed
// only when its text is empty and it holds no other attachment; otherwise it remains and its
// modification time moves forward.
TEST_F(AttachmentRequests, DeletingTheLastFileOfAMessageWithoutTextDeletesTheMessage)
{
    session_test::Client& author = connectUser(kAuthor);
    const struct
    {
        const char* what;
        QString text;
        int attachments;
        bool messageRemains;
    } cases[] = {
        { "the only file of a message without text", QString(), 1, false },
        { "one of two files of a message without text", QString(), 2, true },
        { "the only file of a message with text", QStringLiteral("see the file"), 1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 textMessageId = post(c.text);
        const qint64 before = engine()
                                  ->textMessageEngine()
                                  ->textMessageByTextMessageId(textMessageId)
                                  .lastModifiedUtcMillis();
        qint64 id = 0;
        for (int i = 0; i < c.attachments; ++i)
            id = newAttachment(
                3, AttachmentState::ReadyForDownloadFromServerToClient, QByteArray(), textMessageId);
        // Files are written only for the last attachment created, which is the one deleted.
        ASSERT_TRUE(m_storage->writeAttachmentFile(id, "abc"));
        ASSERT_TRUE(m_storage->writeAttachmentThumbnailFile(id, "png"));
        // Waits 2 ms so the deletion's modification time in milliseconds is strictly greater than
        // before.
        QTest::qWait(2);

        const auto response = answer<DeleteAttachmentResponse>(author, DeleteAttachmentRequest(700, id));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->error(), ResponseError());
        EXPECT_TRUE(stored(id).isNull());
        EXPECT_FALSE(QFileInfo::exists(pathOf(id)));
        EXPECT_FALSE(QFileInfo::exists(AttachmentFileStorage::thumbnailFilePath(pathOf(id))));
        const TextMessage message = engine()->textMessageEngine()->textMessageByTextMessageId(textMessageId);
        EXPECT_EQ(!message.isNull(), c.messageRemains);
        if (!message.isNull())
            EXPECT_GT(message.lastModifiedUtcMillis(), before) << "marked modified";
    }
}

// The clock is advanced by hand, so the throttling of progress events can be traced exactly.
TEST_F(AttachmentRequests, UploadProgressGoesOutAtMostOncePerHalfSecondAndForTheLastChunk)
{
    attachment_test::ManualGreenClock clock;
    session_test::Client& author = connectUser(kAuthor);
    session_test::Client& member = connectUser(kMember);
    qint32 requestId = 800;

    // One upload, a chunk of 5 bytes every 100 ms.
    const qint64 steady = newAttachment(100);
    // The member's view of the progress events is gathered after every chunk.
    QList<qint64> seen;
    // There are 20 chunks at 0, 100, …, 1900 ms; after the chunk at time t the bytes done are 5 *
    // (t / 100 + 1), so 700 ms gives 40 and 1400 ms gives 75.
    for (qint64 offset = 0; offset < 100; offset += 5) {
        if (offset > 0)
            clock.advance(100);
        const auto response = answer<AppendAttachmentChunkResponse>(
            author, AppendAttachmentChunkRequest(++requestId, steady, offset, QByteArray(5, 'x')));
        ASSERT_TRUE(response);
        ASSERT_EQ(response->appendAttachmentChunkError(), AppendAttachmentChunkError::Ok);
        seen += progressOf(repliesSoFar(member), steady);
    }
    // At 0, 700, 1400 ms, and the last chunk at 1900 ms; then, maybe
    // already, the verification's progress.
    EXPECT_EQ(seen.mid(0, 4), (QList<qint64> { 5, 40, 75, 100 }));
    for (const qint64 bytes : seen.mid(4))
        EXPECT_EQ(bytes, 100);

    // Two uploads at once: any chunk sweeps the entries older than 500 ms.
    const qint64 first = newAttachment(100);
    const qint64 second = newAttachment(100);
    const struct
    {
        qint64 atMillis;
        qint64 attachmentId;
        bool expectEvent;
    } steps[] = {
        { 0, first, true },
        { 600, second, true }, // the second's chunk sweeps the first's entry
        { 650, first, true },
        { 700, first, false },
        { 1200, second, false }, // which sweeps both
        { 1250, first, true },
        { 1260, second, true },
    };
    // Step times are measured from this moment, and each advance moves the clock by the gap to the
    // step's absolute time.
    const qint64 start = clock.now();
    QHash<qint64, qint64> sizes;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.atMillis);
        clock.advance(start + step.atMillis - clock.now());
        // An attachment not yet seen starts at offset 0, and each accepted 5-byte "chunk" moves
        // its offset on by 5.
        const qint64 offset = sizes.value(step.attachmentId);
        const auto response = answer<AppendAttachmentChunkResponse>(
            author, AppendAttachmentChunkRequest(++requestId, step.attachmentId, offset, "chunk"));
        ASSERT_TRUE(response);
        ASSERT_EQ(response->appendAttachmentChunkError(), AppendAttachmentChunkError::Ok);
        sizes[step.attachmentId] = offset + 5;
        EXPECT_EQ(progressOf(repliesSoFar(member), step.attachmentId),
            step.expectEvent ? QList<qint64> { offset + 5 } : QList<qint64>());
    }
}

// Calls the handler factory directly, with no permission check, for an id that does not exist.
// State and checksum requests answer with one text, rename and delete with the engine's text,
// setting a thumbnail answers without error and writes nothing, and append reports the outcome in
// its own field.
TEST_F(AttachmentRequests, AnAttachmentGoneAfterThePermissionCheckIsAnsweredAsNotFound)
{
    // Through the processor the permission check refuses an unknown
    // attachment first; a handler meets one only when the attachment went in
    // between, as here where it is run on its own.
    const auto handled = [&](const Request& request) {
        // The handler is built and run right here, outside the processor, so each response can be
        // inspected as it returns.
        std::unique_ptr<RequestHandler> handler(network_message_processor_impl::createUserRequestHandler(
            request, kAuthor, QByteArray("session"), m_server.get(), QByteArray()));
        EXPECT_TRUE(handler);
        return std::unique_ptr<Response>(handler ? handler->handle() : nullptr);
    };
    const QString notFound = QStringLiteral("Attachment not found by attachmentId.");
    const struct
    {
        std::shared_ptr<Request> request;
        QString error;
    } cases[] = {
        { std::make_shared<UpdateAttachmentStateRequest>(1, 999, AttachmentState::Initial), notFound },
        { std::make_shared<SetAttachmentFileChecksumRequest>(2, 999, QByteArray(20, 's')), notFound },
        { std::make_shared<RenameAttachmentRequest>(3, 999, QStringLiteral("b.bin")),
            Engine::attachmentNotFoundText(999) },
        { std::make_shared<DeleteAttachmentRequest>(4, 999), Engine::attachmentNotFoundText(999) },
        { std::make_shared<SetAttachmentThumbnailRequest>(5, 999, "png"), QString() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request->type().name().toStdString());
        const std::unique_ptr<Response> response = handled(*c.request);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->requestId(), c.request->requestId());
        EXPECT_EQ(response->error().errorText(), c.error);
        EXPECT_EQ(response->error(), c.error.isEmpty() ? ResponseError() : ResponseError(c.error));
    }
    // The thumbnail request that was answered without error still left no file behind.
    EXPECT_FALSE(QFileInfo::exists(AttachmentFileStorage::thumbnailFilePath(pathOf(999))));

    const std::unique_ptr<Response> append = handled(AppendAttachmentChunkRequest(6, 999, 0, "x"));
    ASSERT_TRUE(append);
    EXPECT_EQ(static_cast<const AppendAttachmentChunkResponse&>(*append).appendAttachmentChunkError(),
        AppendAttachmentChunkError::AttachmentNotFoundByAttachmentIdError);
    // The append outcome travels only in its own field; the response's error stays empty and no
    // file is created.
    EXPECT_EQ(append->error(), ResponseError());
    EXPECT_FALSE(QFileInfo::exists(pathOf(999)));
}

} // namespace
