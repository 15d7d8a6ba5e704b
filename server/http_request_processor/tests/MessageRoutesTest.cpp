// The message and comment routes over TLS with curl: paging of a room's
// main thread and of a discussion, posting, reading and deleting, and the
// refusals a caller outside the room gets.
#include "WebApiTestSupport.h"

#include "LogCapture.h"
#include "RoomEngine.h"
#include "TextMessageEngine.h"

#include <QJsonArray>

using namespace web_api_test;

namespace {

// Fixture for the message routes. Alice and bob are members of one public room and outsider is
// not. Bob writes five main-thread messages and two comments under the second, the server is
// started on that data, and alice and outsider are logged in. Every test reads ids from m_main and
// m_comments rather than assuming id values.
class MessageRoutesTest : public WebApiFixture
{
protected:
    void SetUp() override
    {
        WebApiFixture::SetUp();
        m_alice = addUser(QStringLiteral("alice"), QStringLiteral("pw"));
        m_bob = addUser(QStringLiteral("bob"), QStringLiteral("pw"));
        m_outsider = addUser(QStringLiteral("outsider"), QStringLiteral("pw"));
        // The id is taken before createRoom so that m_roomId and the relations both name the room
        // that is created.
        m_roomId = engine()->roomEngine()->nextRoomId();
        engine()->roomEngine()->createRoom(
            Room(m_roomId, RoomType::Public, QStringLiteral("team"), RoomProperties(), 1000, 1000),
            UserToRoomRelationSet({ UserToRoomRelation(m_alice, m_roomId, UserToRoomRelationProperties()),
                UserToRoomRelation(m_bob, m_roomId, UserToRoomRelationProperties()) }));
        // Five main-thread messages with two comments under the second.
        for (int i = 0; i < 5; ++i) {
            // Parent 0 puts the message in the main thread. m_main keeps creation order, so
            // m_main[0] is the oldest and m_main[4] the newest.
            m_main << addText(0, QStringLiteral("m%1").arg(i));
            if (i == 1) {
                // m_main.last() is the message just added, which is m_main[1] at i == 1. Both
                // comments therefore hang under m_main[1], which is what the comment-count and
                // discussion tests expect.
                m_comments << addText(m_main.last(), QStringLiteral("c0"));
                m_comments << addText(m_main.last(), QStringLiteral("c1"));
            }
        }
        // The server starts only after the rooms and messages exist, and login() needs it running,
        // so this order must hold.
        startServer();
        m_aliceSession = login(QStringLiteral("alice"), QStringLiteral("pw"));
        m_outsiderSession = login(QStringLiteral("outsider"), QStringLiteral("pw"));
        // An empty session means the login failed. ASSERT in SetUp stops the test here instead of
        // letting every request fail with an authorization error.
        ASSERT_FALSE(m_aliceSession.isEmpty());
        ASSERT_FALSE(m_outsiderSession.isEmpty());
    }

    // Every seeded message is authored by bob. That is why only bob may delete them in
    // DeleteTakesTheDiscussionAlong and why alice's reads and posts are her own.
    qint64 addText(qint64 parentId, const QString& text)
    {
        return engine()->textMessageEngine()->createTextMessage(m_bob, m_roomId, parentId,
            TextMessageType::Regular, TextMarkupType::TextPlain, text, TextMessageProperties());
    }

    // Sends one authenticated curl request to a path under /api/v1/. The session goes in a Bearer
    // Authorization header and the method in -X.
    CurlReply call(const QByteArray& session, const QString& method, const QString& path,
        const QByteArray& body = QByteArray())
    {
        QStringList args { QStringLiteral("-X"), method, QStringLiteral("-H"),
            QStringLiteral("Authorization: Bearer ") + QString::fromLatin1(session) };
        // A default QByteArray() is null and sends no body. A literal "" is non-null, so the read
        // cases still send an empty --data-binary.
        if (!body.isNull()) {
            args << QStringLiteral("--data-binary") << QString::fromUtf8(body);
        }
        return curl(QStringLiteral("/api/v1/") + path, args);
    }

    // The ids of "messages" in the reply, in its order.
    static QList<qint64> messageIds(const CurlReply& reply)
    {
        QList<qint64> ids;
        // A reply without a "messages" array, such as an error, yields an empty list, because
        // toArray() of an undefined value is empty.
        for (const QJsonValue& message : reply.json().value(QStringLiteral("messages")).toArray()) {
            ids << message.toObject().value(QStringLiteral("messageId")).toInteger();
        }
        return ids;
    }

    qint64 m_alice = 0;
    qint64 m_bob = 0;
    qint64 m_outsider = 0;
    qint64 m_roomId = 0;
    // Main-thread ids in creation order, m_main[0] oldest.
    QList<qint64> m_main;
    // The two comments under m_main[1], oldest first.
    QList<qint64> m_comments;
    QByteArray m_aliceSession;
    QByteArray m_outsiderSession;
};

// Each case's query is appended to the room's messages route and the returned ids are compared in
// order. With m = [m0..m4]: "limit=2" gives m0,m1. Forward without a cursor gives the newest two,
// m3,m4, still ascending. Back from cursor m1 gives the ids above it, m2,m3. Forward from m2 gives
// the ids below it, m0,m1. The two comments never appear here.
TEST_F(MessageRoutesTest, PagesOfTheMainThread)
{
    const QList<qint64>& m = m_main;
    struct Case
    {
        const char* name;
        QString query;
        QList<qint64> ids;
    };
    const QList<Case> cases = {
        { "no query: every main-thread message, oldest first, comments left out", QString(), m },
        { "limit takes the oldest", QStringLiteral("limit=2"), { m[0], m[1] } },
        { "forward takes the newest, ascending", QStringLiteral("limit=2&direction=forward"),
            { m[3], m[4] } },
        { "backward from a cursor: ids above it",
            QStringLiteral("cursor=%1&direction=back&limit=2").arg(m[1]), { m[2], m[3] } },
        { "forward from a cursor: ids below it", QStringLiteral("cursor=%1&direction=forward").arg(m[2]),
            { m[0], m[1] } },
        { "cursor -1 is no cursor", QStringLiteral("cursor=-1&limit=1"), { m[0] } },
        { "cursor 0 is the start", QStringLiteral("cursor=0&limit=1"), { m[0] } },
        { "limit -1 is no limit", QStringLiteral("limit=-1"), m },
        { "the largest limit", QStringLiteral("limit=1000"), m },
        { "a parent lists nothing here", QStringLiteral("parent=%1").arg(m[1]), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty query adds nothing; otherwise "?" and the query are appended.
        const CurlReply reply = call(m_aliceSession, QStringLiteral("GET"),
            QStringLiteral("rooms/%1/messages%2")
                .arg(m_roomId)
                .arg(c.query.isEmpty() ? QString() : "?" + c.query));
        // ASSERT rather than EXPECT ends the loop on an error reply, whose body has no messages to
        // compare.
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        EXPECT_EQ(reply.json().value(QStringLiteral("roomId")).toInteger(), m_roomId);
        EXPECT_EQ(messageIds(reply), c.ids);
    }
    // The comment count rides on the message the discussion hangs under.
    const CurlReply reply = call(
        m_aliceSession, QStringLiteral("GET"), QStringLiteral("rooms/%1/messages?limit=2").arg(m_roomId));
    // In the limit=2 page, index 1 is m_main[1], the message with the two comments, so
    // commentCount must be 2.
    EXPECT_EQ(reply.json()["messages"].toArray().at(1).toObject()["commentCount"].toInt(), 2)
        << reply.body.toStdString();
}

// The comments route pages the two comments under m_main[1] the same way the main thread is paged.
// It accepts "back" as a direction, and it ignores a "parent" item instead of refusing it.
TEST_F(MessageRoutesTest, PagesOfADiscussion)
{
    const QList<qint64>& c = m_comments;
    const qint64 parent = m_main[1];
    struct Case
    {
        const char* name;
        QString query;
        QList<qint64> ids;
    };
    const QList<Case> cases = {
        { "no query: every comment, oldest first", QString(), c },
        { "forward takes the latest", QStringLiteral("direction=forward&limit=1"), { c[1] } },
        { "back is backward", QStringLiteral("direction=back&limit=1"), { c[0] } },
        { "cursor -1 is no cursor", QStringLiteral("cursor=-1&limit=1"), { c[0] } },
        { "a parent is not read here", QStringLiteral("parent=abc"), c },
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        const CurlReply reply = call(m_aliceSession, QStringLiteral("GET"),
            QStringLiteral("messages/%1/comments%2")
                .arg(parent)
                .arg(cs.query.isEmpty() ? QString() : "?" + cs.query));
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        EXPECT_EQ(reply.json().value(QStringLiteral("roomId")).toInteger(), m_roomId);
        EXPECT_EQ(reply.json().value(QStringLiteral("parentMessageId")).toInteger(), parent);
        EXPECT_EQ(messageIds(reply), cs.ids);
    }
}

// A query item that asks for no page is refused, naming the item, on both
// list routes: nothing is guessed from it.
TEST_F(MessageRoutesTest, PageQueriesOfOtherValuesAreRefusedNamingTheItem)
{
    // The texts must match the server's wording exactly, since errorText() is compared as a whole
    // string.
    const QString cursor
        = QStringLiteral("Query item \"cursor\" must be a message ID, a whole number from 0");
    // Limits must be from 1 to 1000. Zero, negatives other than -1, empty values, values above
    // 1000 and numbers too large for 32 or 64 bits all get this one text. -1 passes in the paging
    // tests as "no limit".
    const QString limit = QStringLiteral("Query item \"limit\" must be a whole number from 1 to 1000");
    // Matching is case-sensitive: "Backward" is refused.
    const QString direction = QStringLiteral("Query item \"direction\" must be \"backward\" or \"forward\"");
    const struct
    {
        const char* query;
        QString errorText;
    } cases[] = {
        { "limit=abc", limit },
        { "limit=-5", limit },
        { "limit=0", limit },
        { "limit=1001", limit },
        { "limit=3000000000", limit },
        { "limit=99999999999", limit },
        { "limit=99999999999999999999", limit },
        { "limit=", limit },
        { "direction=Backward", direction },
        { "direction=xyz", direction },
        { "direction=", direction },
        { "cursor=abc", cursor },
        { "cursor=-5", cursor },
        { "cursor=1.5", cursor },
        { "limit=2&direction=forward&cursor=x", cursor },
    };
    // The same bad queries are sent to both list routes, and each must give the same status and
    // text.
    for (const QString& path : { QStringLiteral("rooms/%1/messages").arg(m_roomId),
             QStringLiteral("messages/%1/comments").arg(m_main[1]) }) {
        for (const auto& c : cases) {
            SCOPED_TRACE((path + "?" + c.query).toStdString());
            const CurlReply reply = call(m_aliceSession, QStringLiteral("GET"), path + "?" + c.query);
            EXPECT_EQ(reply.status, 400) << reply.body.toStdString();
            EXPECT_EQ(reply.errorText(), c.errorText);
        }
    }
    // On the room route a non-numeric parent is refused, whereas the comments route ignores the
    // parent item altogether.
    const CurlReply parent = call(
        m_aliceSession, QStringLiteral("GET"), QStringLiteral("rooms/%1/messages?parent=abc").arg(m_roomId));
    EXPECT_EQ(parent.status, 400);
    EXPECT_EQ(parent.errorText(),
        QStringLiteral("Query item \"parent\" must be a message ID, a whole number from 0"));
}

// A page holds 1000 messages at most, also without a "limit".
TEST_F(MessageRoutesTest, APageHoldsAThousandMessagesAtMost)
{
    // Together with the five seeded messages this makes 1006 main-thread messages, more than one
    // page holds.
    for (int i = 0; i < 1001; ++i) {
        addText(0, QStringLiteral("n%1").arg(i));
    }
    // No limit, the largest limit and limit=-1 must all stop at 1000.
    for (const QString& query : { QString(), QStringLiteral("?limit=1000"), QStringLiteral("?limit=-1") }) {
        SCOPED_TRACE(query.toStdString());
        const CurlReply reply = call(
            m_aliceSession, QStringLiteral("GET"), QStringLiteral("rooms/%1/messages").arg(m_roomId) + query);
        ASSERT_EQ(reply.status, 200);
        const QList<qint64> ids = messageIds(reply);
        ASSERT_EQ(ids.size(), 1000);
        // The page starts at the oldest message, so capping drops the newest ones.
        EXPECT_EQ(ids.first(), m_main.first());
    }
}

// Runs a table of posts, lists, reads and deletes, each with the status and error text it must
// get. Afterwards it checks through the engine which writes took effect. A non-member and a
// missing room both get a bare "Permission denied." on POST, while a GET list of a missing room
// names the missing relation.
TEST_F(MessageRoutesTest, WritesAndTheirRefusals)
{
    TextMessageEngine* messages = engine()->textMessageEngine();
    struct Case
    {
        const char* name;
        QByteArray session;
        QString method;
        QString path;
        QByteArray body;
        int status;
        QString errorText;
    };
    const QString room = QStringLiteral("rooms/%1/messages").arg(m_roomId);
    // Comments in these cases go under m_main[0], which has none yet, so "ok" is the only comment
    // there afterwards.
    const QString comments = QStringLiteral("messages/%1/comments").arg(m_main[0]);
    const QString notMember = QStringLiteral("Permission denied: ")
        + Engine::userToRoomRelationNotFoundText(m_outsider, m_roomId);
    QList<Case> cases = {
        { "post", m_aliceSession, "POST", room, R"({"content":"hello"})", 200, QString() },
        { "post without JSON", m_aliceSession, "POST", room, "hello", 400,
            "JSON Parse Error: value expected at offset 0" },
        { "post to a room id beyond 64 bits", m_aliceSession, "POST", "rooms/99999999999999999999/messages",
            R"({"content":"x"})", 400, "Cannot create Request" },
        // A room one is not in and a room that is not there are told apart
        // no more than the client protocol tells them apart.
        { "post by a non-member", m_outsiderSession, "POST", room, R"({"content":"x"})", 403,
            "Permission denied." },
        { "post to no room", m_aliceSession, "POST", "rooms/999999/messages", R"({"content":"x"})", 403,
            "Permission denied." },
        { "comment", m_aliceSession, "POST", comments, R"({"content":"ok"})", 200, QString() },
        { "comment without JSON", m_aliceSession, "POST", comments, "ok", 400,
            "JSON Parse Error: value expected at offset 0" },
        { "comment under no message", m_aliceSession, "POST", "messages/999999/comments",
            R"({"content":"x"})", 404, "Permission denied: TextMessage not found by textMessageId=999999." },
        { "comments of no message", m_aliceSession, "GET", "messages/999999/comments", QByteArray(), 404,
            "Permission denied: TextMessage not found by textMessageId=999999." },
        { "list by a non-member", m_outsiderSession, "GET", room, QByteArray(), 403, notMember },
        { "list of no room", m_aliceSession, "GET", "rooms/999999/messages", QByteArray(), 403,
            QStringLiteral("Permission denied: ") + Engine::userToRoomRelationNotFoundText(m_alice, 999999) },
        { "read by a non-member", m_outsiderSession, "POST",
            QStringLiteral("messages/%1/read").arg(m_main[0]), "", 403, notMember },
        { "read of no message", m_aliceSession, "POST", "messages/999999/read", "", 404,
            "Permission denied: TextMessage not found by textMessageId=999999." },
        { "read", m_aliceSession, "POST", QStringLiteral("messages/%1/read").arg(m_main[0]), "", 200,
            QString() },
        { "delete by a non-member", m_outsiderSession, "DELETE", QStringLiteral("messages/%1").arg(m_main[4]),
            QByteArray(), 403, "Permission denied: Requester is not the owner of this text message." },
        { "delete of no message", m_aliceSession, "DELETE", "messages/999999", QByteArray(), 404,
            "Permission denied: TextMessage not found by textMessageId=999999." },
    };
    // Bodies of the wrong shape or not strictly JSON post nothing, to a room
    // or under a message alike.
    const struct
    {
        const char* name;
        QByteArray body;
        QString errorText;
    } wrongBodies[] = {
        { "content a number", R"({"content":5})", R"(Field "content" must be a string)" },
        { "content missing", "{}", R"(Field "content" must be a string)" },
        { "content null", R"({"content":null})", R"(Field "content" must be a string)" },
        { "an array", "[1]", "JSON object expected" },
        { "an invalid escape", R"({"content":"\q"})",
            "JSON Parse Error: invalid escape sequence at offset 13" },
        { "a raw control character", "{\"content\":\"a\x01\"}",
            "JSON Parse Error: control character in string at offset 13" },
        { "a lone surrogate", R"({"content":"\ud800x"})",
            "JSON Parse Error: lone surrogate escape at offset 12" },
    };
    // Each malformed body is tried against both the room route and the comments route, so every
    // case is appended twice.
    for (const auto& wrong : wrongBodies) {
        for (const QString& path : { room, comments }) {
            cases.append({ wrong.name, m_aliceSession, "POST", path, wrong.body, 400, wrong.errorText });
        }
    }
    // A success carries no errorText. Every reply, including refusals, is expected to be labelled
    // application/json.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (" " + c.method + " " + c.path).toStdString());
        const CurlReply reply = call(c.session, c.method, c.path, c.body);
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        EXPECT_EQ(reply.errorText(), c.errorText);
        EXPECT_EQ(reply.header(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
    }
    // "hello" is the only successful post to the main thread, so it is the latest one there and
    // must be alice's.
    const TextMessage posted = messages->latestMainThreadTextMessageInRoom(m_roomId);
    EXPECT_EQ(posted.text(), QStringLiteral("hello"));
    EXPECT_EQ(posted.userId(), m_alice);
    EXPECT_EQ(messages->latestTextMessageOfUserInDiscussion(m_alice, m_main[0]).text(), QStringLiteral("ok"));
    // m_main[4] must survive the outsider's refused delete.
    EXPECT_FALSE(messages->textMessageByTextMessageId(m_main[4]).isNull());
}

// Marking a message read says whether it was: a reader of the room's
// message is recorded; anyone else's mistake is answered, not logged as
// the server's fault, and records nothing.
TEST_F(MessageRoutesTest, MarkingReadSaysWhetherItWasMarked)
{
    // A member's read of a message or a comment records a read timestamp and answers 200. An
    // outsider gets 403 and a missing id gets 404. In both refusals nothing is recorded and no
    // critical message is logged.
    TextMessageEngine* messages = engine()->textMessageEngine();
    const struct
    {
        const char* name;
        QByteArray session;
        qint64 reader;
        qint64 messageId;
        int status;
    } cases[] = {
        { "a member", m_aliceSession, m_alice, m_main[2], 200 },
        { "a comment, by a member", m_aliceSession, m_alice, m_comments[0], 200 },
        { "outside the message's room", m_outsiderSession, m_outsider, m_main[3], 403 },
        { "no such message", m_aliceSession, m_alice, 999999, 404 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so each request's log is checked on its own.
        LogCapture log;
        const CurlReply reply = call(
            c.session, QStringLiteral("POST"), QStringLiteral("messages/%1/read").arg(c.messageId), "");
        EXPECT_EQ(reply.status, c.status) << reply.body.toStdString();
        // errorText is present exactly when the status is not 200.
        EXPECT_EQ(reply.json().value(QStringLiteral("errorText")).isUndefined(), c.status == 200);
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList());
        const TextMessage message = messages->textMessageByTextMessageId(c.messageId);
        // The reader's timestamp appears only when the mark succeeded. For a refusal it is absent.
        EXPECT_EQ(message.properties().textMessageReadTimestamps().contains(c.reader), c.status == 200);
    }
}

TEST_F(MessageRoutesTest, DeleteTakesTheDiscussionAlong)
{
    // Bob wrote the messages; he may delete his own.
    const QByteArray bobSession = login(QStringLiteral("bob"), QStringLiteral("pw"));
    // Deleting m_main[1] must also remove the comments under it, as the next two checks show.
    EXPECT_EQ(
        call(bobSession, QStringLiteral("DELETE"), QStringLiteral("messages/%1").arg(m_main[1])).status, 200);
    EXPECT_TRUE(engine()->textMessageEngine()->textMessageByTextMessageId(m_main[1]).isNull());
    EXPECT_TRUE(engine()->textMessageEngine()->textMessageByTextMessageId(m_comments[0]).isNull());
    // The message is gone: the client is told so.
    const CurlReply again
        = call(bobSession, QStringLiteral("DELETE"), QStringLiteral("messages/%1").arg(m_main[1]));
    // Deleting the same message again answers 404 with the not-found text, rather than a success.
    EXPECT_EQ(again.status, 404);
    EXPECT_EQ(again.errorText(),
        QStringLiteral("Permission denied: ") + Engine::textMessageNotFoundText(m_main[1]));
}

// The page replies are written straight into text: a client gets the very
// bytes Qt's JSON writer gives for the same members, here for texts that
// need escaping, and again once the messages are held decoded.
TEST_F(MessageRoutesTest, PageBodiesAreQtsIndentedJson)
{
    // A text mixing quotes, a backslash, a slash, a tab, a newline, a control character, a
    // non-ASCII letter, U+2028 and a surrogate pair. Every one of these needs careful escaping or
    // encoding in JSON.
    const QString awkward = QStringLiteral("\"quoted\" \\ / \t\n") + QChar(0x01) + QChar(0xe9) + QChar(0x2028)
        + QChar(0xd83d) + QChar(0xde00);
    const qint64 parent = addText(0, awkward);
    addText(parent, awkward + QStringLiteral(" comment"));
    for (const QString& path : { QStringLiteral("rooms/%1/messages").arg(m_roomId),
             QStringLiteral("messages/%1/comments").arg(parent) }) {
        // The same page is fetched twice, so a reply produced after a first read must match byte
        // for byte too.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(path.toStdString() + (pass ? " again" : ""));
            const CurlReply reply = call(m_aliceSession, QStringLiteral("GET"), path);
            ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
            // The body must equal the bytes Qt's indented writer produces after Qt's own reader
            // has parsed it.
            EXPECT_EQ(reply.body, QJsonDocument::fromJson(reply.body).toJson(QJsonDocument::Indented));
            const QJsonArray messages = reply.json().value(QStringLiteral("messages")).toArray();
            ASSERT_FALSE(messages.isEmpty());
            // The newest message is last in both pages. startsWith is used because the comment
            // carries a " comment" suffix.
            EXPECT_TRUE(
                messages.last().toObject().value(QStringLiteral("text")).toString().startsWith(awkward));
        }
    }
}

} // namespace
