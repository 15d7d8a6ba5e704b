// The text-message requests and the reads by which clients keep in step,
// each run through the processor on loopback connections.
#include "CreateTextMessageRequest.h"
#include "CreateTextMessageResponse.h"
#include "DeleteTextMessageRequest.h"
#include "LatestTextMessagesInRoomRequest.h"
#include "LatestTextMessagesInRoomResponse.h"
#include "ProcessorTestSupport.h"
#include "RequestHandler.h"
#include "SetIssueAssigneesRequest.h"
#include "TextMessageCreatedEvent.h"
#include "TextMessageDeletedEvent.h"
#include "TextMessageEngine.h"
#include "TextMessagePagesRequest.h"
#include "TextMessagePagesResponse.h"
#include "TextMessageSummaryChecksumsRequest.h"
#include "TextMessageSummaryChecksumsResponse.h"
#include "TextMessageUpdatedEvent.h"
#include "TextMessagesInRoomRequest.h"
#include "TextMessagesInRoomResponse.h"
#include "TextMessagesRequest.h"
#include "TextMessagesResponse.h"
#include "UpdateTextMessageRequest.h"
#include "UpdateTextMessageResponse.h"
#include "UsersToRoomsChartBuilder.h"
#include "UsersToRoomsChartRequest.h"
#include "UsersToRoomsChartResponse.h"
#include "impl/StorageCacheImpl.h"
#include "impl/TextMessageRequestHandlers.h"

#include <QCryptographicHash>
#include <QScopeGuard>
#include <QThread>

#include <atomic>
#include <memory>

using namespace client_server_protocol;

namespace {

class TextMessageRequests : public processor_test::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        for (qint64 id = 1; id <= 3; ++id)
            addUser(id);
        addRoom(10, { 1, 2 });
        addRoom(11, { 1 });
    }

    session_test::Client& connectUser(qint64 userId)
    {
        session_test::Client& client
            = connectClient(createSession(userId, ClientType::Windows)->userSessionId());
        repliesSoFar(client);
        return client;
    }

    qint64 post(qint64 userId, qint64 roomId, const QString& text, qint64 parentId = 0)
    {
        return engine()->textMessageEngine()->createTextMessage(userId, roomId, parentId,
            TextMessageType::Regular, TextMarkupType::TextPlain, text, TextMessageProperties());
    }

    TextMessage stored(qint64 textMessageId)
    {
        return engine()->textMessageEngine()->textMessageByTextMessageId(textMessageId);
    }

    // Waits for the response of the request's type, skipping events.
    template <typename ResponseClass>
    std::unique_ptr<ResponseClass> responseTo(session_test::Client& client, const Request& request)
    {
        deliver(client, request);
        for (;;) {
            std::unique_ptr<NetworkMessage> message = client.next();
            if (!message) {
                ADD_FAILURE() << "no " << ResponseClass().type().name().toStdString();
                return nullptr;
            }
            if (message->type() == ResponseClass().type())
                return std::unique_ptr<ResponseClass>(static_cast<ResponseClass*>(message.release()));
        }
    }
};

TEST_F(TextMessageRequests, APostReachesTheRoomAndThePostersEventComesBeforeItsResponse)
{
    session_test::Client& poster = connectUser(1);
    session_test::Client& member = connectUser(2);
    session_test::Client& outsider = connectUser(3);
    deliver(poster,
        CreateTextMessageRequest(7, 10, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
            QStringLiteral("hi"), QByteArray()));
    const processor_test::Messages toPoster = repliesSoFar(poster);
    ASSERT_EQ(toPoster.size(), 2u);
    ASSERT_EQ(toPoster[0]->type(), NetworkMessageType::TextMessageCreatedEvent);
    ASSERT_EQ(toPoster[1]->type(), NetworkMessageType::CreateTextMessageResponse);
    const auto& response = static_cast<const CreateTextMessageResponse&>(*toPoster[1]);
    EXPECT_EQ(response.requestId(), 7);
    EXPECT_EQ(response.error().errorCode(), ResponseErrorCode::NoError);
    const TextMessage& sent = static_cast<const TextMessageCreatedEvent&>(*toPoster[0]).textMessage();
    EXPECT_EQ(sent.textMessageId(), response.createdTextMessageId());
    EXPECT_EQ(sent.text(), QStringLiteral("hi"));
    // The author has read his own message.
    EXPECT_EQ(sent.properties().textMessageReadTimestamps().userIds(), QList<qint64>({ 1 }));

    const processor_test::Messages toMember = repliesSoFar(member);
    ASSERT_EQ(toMember.size(), 1u);
    EXPECT_EQ(static_cast<const TextMessageCreatedEvent&>(*toMember[0]).textMessage(), sent);
    EXPECT_TRUE(repliesSoFar(outsider).empty());
}

TEST_F(TextMessageRequests, ACommentNeedsAMainThreadParentInItsOwnRoom)
{
    session_test::Client& client = connectUser(1);
    const qint64 main = post(1, 10, QStringLiteral("main"));
    const qint64 comment = post(1, 10, QStringLiteral("comment"), main);
    const qint64 elsewhere = post(1, 11, QStringLiteral("elsewhere"));
    ASSERT_FALSE(stored(comment).isNull());
    repliesSoFar(client);
    const struct
    {
        const char* what;
        qint64 parentId;
        bool accepted;
    } cases[] = {
        { "a missing parent", 999, false },
        { "a comment as parent", comment, false },
        { "a parent in another room", elsewhere, false },
        { "a main-thread parent", main, true },
        { "no parent", 0, true },
        { "a negative parent, also none", -1, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 countBefore = engine()->textMessageEngine()->textMessageCount();
        deliver(client,
            CreateTextMessageRequest(8, 10, c.parentId, TextMessageType::Regular, TextMarkupType::TextPlain,
                QStringLiteral("c"), QByteArray()));
        const processor_test::Messages replies = repliesSoFar(client);
        ASSERT_FALSE(replies.empty());
        const auto& response = static_cast<const CreateTextMessageResponse&>(*replies.back());
        ASSERT_EQ(response.type(), NetworkMessageType::CreateTextMessageResponse);
        if (c.accepted) {
            EXPECT_EQ(response.error().errorCode(), ResponseErrorCode::NoError);
            EXPECT_EQ(stored(response.createdTextMessageId()).parentTextMessageId(), c.parentId);
        } else {
            EXPECT_EQ(replies.size(), 1u);
            EXPECT_EQ(response.error().errorCode(), ResponseErrorCode::CommonError);
            EXPECT_EQ(response.error().errorText(),
                QStringLiteral("TextMessage not found by textMessageId=%1.").arg(c.parentId));
            EXPECT_EQ(response.createdTextMessageId(), -1);
            EXPECT_EQ(engine()->textMessageEngine()->textMessageCount(), countBefore);
        }
    }
}

TEST_F(TextMessageRequests, AMessageTheEngineRefusedIsAnsweredWithAnErrorNotAnId)
{
    // Past the permission check (which would stop it first), for a room the
    // engine does not know.
    RequestHandler* handler = m_processor->createUserRequestHandler(
        CreateTextMessageRequest(
            9, 99, 0, TextMessageType::Regular, TextMarkupType::TextPlain, QStringLiteral("x"), QByteArray()),
        1, QByteArray(16, 'x'));
    ASSERT_TRUE(handler);
    std::unique_ptr<Response> response;
    QObject::connect(
        handler, &RequestHandler::responseCreated, [&](Response* created) { response.reset(created); });
    handler->start();
    ASSERT_TRUE(response);
    const auto& created = static_cast<const CreateTextMessageResponse&>(*response);
    EXPECT_EQ(created.error().errorCode(), ResponseErrorCode::CommonError);
    EXPECT_TRUE(
        created.error().errorText().startsWith(QStringLiteral("TextMessage not found by textMessageId=")));
    EXPECT_EQ(created.createdTextMessageId(), -1);
    EXPECT_EQ(engine()->textMessageEngine()->textMessageCount(), 0);
    session_test::runDeferredDeletions();
}

TEST_F(TextMessageRequests, AnEditKeepsReactionsAndLeavesOnlyTheEditorsReadMark)
{
    session_test::Client& author = connectUser(2);
    const qint64 id = post(2, 10, QStringLiteral("old"));
    engine()->textMessageEngine()->markTextMessagesAsRead({ id }, 1);
    TextMessage withReaction = stored(id);
    TextMessageUserReactions reactions;
    reactions.setUserReaction(1, QStringLiteral("+1"));
    withReaction.properties().setTextMessageUserReactions(reactions);
    engine()->textMessageEngine()->updateTextMessage(withReaction);
    ASSERT_EQ(stored(id).properties().textMessageReadTimestamps().userIds(), QList<qint64>({ 1, 2 }));

    // The request's own read marks and reactions are not taken.
    TextMessageProperties requested;
    TextMessageReadTimestamps otherMarks;
    otherMarks.insert(3, 5);
    requested.setTextMessageReadTimestamps(otherMarks);
    requested.setTextMessageUserReactions(TextMessageUserReactions());
    requested.setIssueAssignees({ 3 });
    const auto response = responseTo<UpdateTextMessageResponse>(author,
        UpdateTextMessageRequest(4, id, TextMessageType::Regular, TextMarkupType::TextMarkdown,
            QStringLiteral("new"), requested.toByteArray()));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->error().errorCode(), ResponseErrorCode::NoError);
    EXPECT_EQ(response->updatedTextMessageId(), id);
    const TextMessage edited = stored(id);
    EXPECT_EQ(edited.text(), QStringLiteral("new"));
    EXPECT_EQ(edited.textMarkupType(), TextMarkupType::TextMarkdown);
    EXPECT_EQ(edited.properties().textMessageReadTimestamps().userIds(), QList<qint64>({ 2 }));
    EXPECT_EQ(edited.properties().textMessageUserReactions(), reactions);
    EXPECT_EQ(edited.properties().issueAssignees(), QList<qint64>({ 3 }));
    EXPECT_EQ(edited.properties().lastEditedUtcMillis(), edited.lastModifiedUtcMillis());
}

TEST_F(TextMessageRequests, UnknownMessagesAreRefusedWithTheNotFoundText)
{
    // The permission check refuses these first over the protocol; the
    // handlers still answer soundly when a message went in between.
    const struct
    {
        const char* what;
        std::function<Request*()> request;
    } cases[] = {
        { "update",
            [] {
                return new UpdateTextMessageRequest(5, 42, TextMessageType::Regular,
                    TextMarkupType::TextPlain, QStringLiteral("x"), QByteArray());
            } },
        { "assignees", [] { return new SetIssueAssigneesRequest(5, 42, { 2 }); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<Request> request(c.request());
        RequestHandler* handler = m_processor->createUserRequestHandler(*request, 1, QByteArray(16, 'x'));
        ASSERT_TRUE(handler);
        std::unique_ptr<Response> response;
        QObject::connect(
            handler, &RequestHandler::responseCreated, [&](Response* created) { response.reset(created); });
        handler->start();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->requestId(), 5);
        EXPECT_EQ(response->error().errorCode(), ResponseErrorCode::CommonError);
        EXPECT_EQ(
            response->error().errorText(), QStringLiteral("TextMessage not found by textMessageId=42."));
        if (response->type() == NetworkMessageType::UpdateTextMessageResponse)
            EXPECT_EQ(static_cast<const UpdateTextMessageResponse&>(*response).updatedTextMessageId(), -1);
    }
    session_test::runDeferredDeletions();
}

TEST_F(TextMessageRequests, AssigneesAreSetAsGivenAndDeletionTellsTheRoom)
{
    session_test::Client& client = connectUser(1);
    session_test::Client& member = connectUser(2);
    const qint64 id = post(1, 10, QStringLiteral("issue"));
    repliesSoFar(member);
    for (const QList<qint64>& assignees : { QList<qint64> { 2, 3 }, QList<qint64> {} }) {
        const auto response
            = responseTo<SetIssueAssigneesResponse>(client, SetIssueAssigneesRequest(6, id, assignees));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->error().errorCode(), ResponseErrorCode::NoError);
        EXPECT_EQ(stored(id).properties().issueAssignees(), assignees);
    }
    const auto deleted = responseTo<DeleteTextMessageResponse>(client, DeleteTextMessageRequest(7, id));
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->error().errorCode(), ResponseErrorCode::NoError);
    EXPECT_TRUE(stored(id).isNull());
    const processor_test::Messages toMember = repliesSoFar(member);
    ASSERT_EQ(toMember.size(), 3u);
    EXPECT_EQ(toMember[0]->type(), NetworkMessageType::TextMessageUpdatedEvent);
    EXPECT_EQ(toMember[1]->type(), NetworkMessageType::TextMessageUpdatedEvent);
    EXPECT_EQ(static_cast<const TextMessageDeletedEvent&>(*toMember[2]).textMessageId(), id);
}

TEST_F(TextMessageRequests, SummaryChecksumsCoverTheUsersRoomsAndPagesUseABoundedSize)
{
    session_test::Client& client = connectUser(1);
    for (int i = 0; i < 25; ++i)
        post(1, 10, QStringLiteral("m%1").arg(i));
    const auto checksums
        = responseTo<TextMessageSummaryChecksumsResponse>(client, TextMessageSummaryChecksumsRequest(3, 10));
    ASSERT_TRUE(checksums);
    ASSERT_EQ(checksums->roomIdToChecksumMap().keys(), QList<qint64>({ 10, 11 }));
    // A room without messages has no pages: the SHA-1 of nothing.
    EXPECT_EQ(checksums->roomIdToChecksumMap().value(11),
        QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha1));

    const struct
    {
        qint32 requested;
        int pages;
    } sizes[] = { { 10, 3 }, { 1, 25 }, { 25, 1 }, { 0, 3 }, { -4, 3 } };
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.requested);
        const auto pages
            = responseTo<TextMessagePagesResponse>(client, TextMessagePagesRequest(4, 10, s.requested));
        ASSERT_TRUE(pages);
        EXPECT_EQ(pages->requestId(), 4);
        EXPECT_EQ(pages->textMessagePages().pages().size(), s.pages);
        // The checksum a client computes over these pages is the summary's
        // for the same size.
        const auto summary = responseTo<TextMessageSummaryChecksumsResponse>(
            client, TextMessageSummaryChecksumsRequest(5, s.requested));
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->roomIdToChecksumMap().value(10), pages->textMessagePages().checksum());
    }

    session_test::Client& loner = connectUser(3);
    const auto none
        = responseTo<TextMessageSummaryChecksumsResponse>(loner, TextMessageSummaryChecksumsRequest(3, 10));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->roomIdToChecksumMap().isEmpty());
}

// After a start without the cache snapshot the checksums request waits until
// the rooms' maps are rebuilt in the background, rather than scan every room
// of the user on the main thread; pings are answered meanwhile, and the
// answer is the one the database gives.
TEST_F(TextMessageRequests, SummaryChecksumsWaitForTheRebuildAfterAStartWithoutTheSnapshot)
{
    for (int i = 0; i < 12; ++i)
        post(2, 10, QStringLiteral("m%1").arg(i));
    const QByteArray expected10 = engine()->textMessageEngine()->textMessageSummaryChecksum(10, 5);
    const QByteArray expected11 = engine()->textMessageEngine()->textMessageSummaryChecksum(11, 5);

    stopServer();
    // Held after its first chunk; let go however the test ends, so that the
    // engine's end does not wait for it.
    const auto releaseScan = std::make_shared<std::atomic_bool>(false);
    const auto release = qScopeGuard([&] { *releaseScan = true; });
    m_engine->close();
    m_engine->open([&](Storage* plain) {
        auto* cache = new storage_cache_impl::StorageCacheImpl(plain);
        cache->setRebuildScanChunks(4, [releaseScan] {
            while (!*releaseScan)
                QThread::msleep(5);
        });
        cache->startBackgroundRebuild();
        return cache;
    });
    startServer();
    // The old processor went with the old server.
    m_processor = new NetworkMessageProcessor(m_server.get(), m_server.get());
    session_test::Client& client = connectUser(1);
    deliver(client, TextMessageSummaryChecksumsRequest(7, 5));
    EXPECT_TRUE(repliesSoFar(client).empty()) << "answered before the maps were rebuilt";

    *releaseScan = true;
    const auto checksums = nextAs<TextMessageSummaryChecksumsResponse>(client);
    ASSERT_TRUE(checksums);
    EXPECT_EQ(checksums->requestId(), 7);
    EXPECT_EQ(checksums->roomIdToChecksumMap().value(10), expected10);
    EXPECT_EQ(checksums->roomIdToChecksumMap().value(11), expected11);
    EXPECT_EQ(checksums->roomIdToChecksumMap().keys(), QList<qint64>({ 10, 11 }));
}

// The checksums of a user's rooms are made a few rooms per event-loop turn
// (here one), however many requests wait, so that a ping sent after them is
// answered first; the answers come in the order asked and still cover every
// room as the engine gives it.
TEST_F(TextMessageRequests, SummaryChecksumsOfManyRoomsLetOtherWorkThroughBetweenRooms)
{
    QList<qint64> roomIds { 10, 11 };
    for (qint64 roomId = 12; roomId <= 15; ++roomId) {
        addRoom(roomId, { 1 });
        roomIds.append(roomId);
    }
    for (qint64 roomId : roomIds)
        for (int i = 0; i < 7; ++i)
            post(1, roomId, QStringLiteral("m%1").arg(i));
    network_message_processor_impl::TextMessageSummaryChecksumsRequestHandler::setSliceMillis(0);
    const auto restore = qScopeGuard([] {
        network_message_processor_impl::TextMessageSummaryChecksumsRequestHandler::setSliceMillis(20);
    });

    session_test::Client& client = connectUser(1);
    deliver(client, TextMessageSummaryChecksumsRequest(8, 5));
    deliver(client, TextMessageSummaryChecksumsRequest(9, 3));
    EXPECT_TRUE(repliesSoFar(client).empty()) << "every room in one turn";
    for (const auto& [requestId, pageSize] : { std::pair(8, 5), std::pair(9, 3) }) {
        const auto checksums = nextAs<TextMessageSummaryChecksumsResponse>(client);
        ASSERT_TRUE(checksums);
        EXPECT_EQ(checksums->requestId(), requestId);
        ASSERT_EQ(checksums->roomIdToChecksumMap().keys(), roomIds);
        for (qint64 roomId : roomIds)
            EXPECT_EQ(checksums->roomIdToChecksumMap().value(roomId),
                engine()->textMessageEngine()->textMessageSummaryChecksum(roomId, pageSize))
                << requestId << " " << roomId;
    }
}

TEST_F(TextMessageRequests, WindowsOfAThreadAndTheNewestMessages)
{
    session_test::Client& client = connectUser(1);
    QList<qint64> ids;
    for (int i = 0; i < 5; ++i)
        ids.append(post(1, 10, QStringLiteral("m%1").arg(i)));
    post(2, 10, QStringLiteral("comment"), ids[1]);
    post(1, 10, QStringLiteral("comment 2"), ids[1]);
    const struct
    {
        const char* what;
        qint64 boundary;
        qint32 limit;
        qint32 direction;
        QList<qint64> expected;
    } cases[] = {
        { "next", ids[0], 2, TextMessagesInRoomRequest::Next, { ids[1], ids[2] } },
        { "previous", ids[4], 2, TextMessagesInRoomRequest::Previous, { ids[2], ids[3] } },
        { "any other direction is previous", ids[4], 2, 2, { ids[2], ids[3] } },
        { "limit 0", ids[4], 0, TextMessagesInRoomRequest::Previous, {} },
        { "a negative limit", ids[4], -3, TextMessagesInRoomRequest::Previous, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto response = responseTo<TextMessagesInRoomResponse>(
            client, TextMessagesInRoomRequest(2, 10, 0, c.boundary, c.limit, c.direction));
        ASSERT_TRUE(response);
        QList<qint64> found;
        for (const TextMessage& m : response->textMessages())
            found.append(m.textMessageId());
        EXPECT_EQ(found, c.expected);
        EXPECT_EQ(response->commentCountByMessageId().keys(), c.expected);
        if (c.expected.contains(ids[1]))
            EXPECT_EQ(response->commentCountByMessageId().value(ids[1]), 2);
    }

    const auto latest = responseTo<LatestTextMessagesInRoomResponse>(
        client, LatestTextMessagesInRoomRequest(3, 10, ids[0], 2));
    ASSERT_TRUE(latest);
    ASSERT_EQ(latest->textMessages().textMessages().size(), 2);
    EXPECT_EQ(latest->roomId(), 10);
}

TEST_F(TextMessageRequests, ReadsByIdGiveOnlyMessagesOfTheUsersRooms)
{
    session_test::Client& member = connectUser(2);
    const qint64 shared = post(1, 10, QStringLiteral("shared"));
    const qint64 hidden = post(1, 11, QStringLiteral("hidden"));
    const auto response
        = responseTo<TextMessagesResponse>(member, TextMessagesRequest(4, { shared, hidden, 999 }));
    ASSERT_TRUE(response);
    ASSERT_EQ(response->textMessages().textMessages().size(), 1);
    EXPECT_EQ(response->textMessages().textMessages().front().textMessageId(), shared);
    EXPECT_EQ(response->error().errorCode(), ResponseErrorCode::NoError);
}

TEST_F(TextMessageRequests, TheChartIsNullWhenTheClientsCopyIsCurrent)
{
    session_test::Client& client = connectUser(1);
    const UsersToRoomsChart chart = UsersToRoomsChartBuilder(1, engine()).build();
    const struct
    {
        const char* what;
        QByteArray checksum;
        bool isNull;
    } cases[] = {
        { "no copy", QByteArray(), false },
        { "a stale copy", QByteArray(20, 'x'), false },
        { "the current copy", chart.checksum(), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto response
            = responseTo<UsersToRoomsChartResponse>(client, UsersToRoomsChartRequest(6, c.checksum));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->requestId(), 6);
        EXPECT_EQ(response->chart().isNull(), c.isNull);
        if (!c.isNull)
            EXPECT_EQ(response->chart().checksum(), chart.checksum());
    }
}

} // namespace
