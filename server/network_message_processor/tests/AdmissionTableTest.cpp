// Every message type of the protocol through the admission: without a
// session, with a plain user's session and with an administrator's; each is
// answered in the form its refusal or its handler calls for.
#include "LogCapture.h"
#include "ProcessorTestSupport.h"
#include "Request.h"
#include "Response.h"
#include "impl/NetworkMessageClasses.h"
#include "impl/RequestHandlerRegistry.h"

#include <QSet>

using namespace client_server_protocol;
using processor_test::everyMessageType;
using processor_test::Messages;

namespace {

// Handshake, ping, login, connection init and the five self-registration steps.
const QSet<qint16> LoginFreeTypes { 1, 3, 7, 78, 212, 348, 350, 352, 354 };

// Allowed to every logged-in user whatever the ids they name.
const QList<qint16> AlwaysGrantedTypes { 9, 14, 17, 19, 51, 55, 57, 59, 61, 65, 76, 92, 96, 99, 120, 147, 149,
    151, 159, 163, 166, 171, 208, 212, 216, 218, 223, 232, 234, 236, 248, 251, 254, 261, 268, 270, 272, 288,
    293, 306, 378 };
// Allowed to active administrators only.
const QList<qint16> AdminTypes { 90, 105, 143, 157, 238, 257, 259, 295, 300, 304, 308, 319, 321, 324, 326,
    329, 331, 334, 336, 338, 341, 343, 345, 356, 362 };
const qint16 LogoutTypeId = 159;
// The relayed client-to-client messages.
const QSet<qint16> RelayTypes { 46, 51, 52, 135, 166, 171 };

class AdmissionTable : public processor_test::ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        addUser(1, true);
        addUser(2);
    }

    const NetworkMessage* find(const Messages& messages, qint16 typeId)
    {
        for (const auto& message : messages) {
            if (message->type().toInt() == typeId)
                return message.get();
        }
        ADD_FAILURE() << "no class for type " << typeId;
        return nullptr;
    }
};

TEST_F(AdmissionTable, WithoutASessionOnlyTheLoginFreeRequestsAreServed)
{
    session_test::Client& client = connectClient(QByteArray());
    const Messages messages = everyMessageType();
    for (const auto& message : messages) {
        const qint16 typeId = message->type().toInt();
        SCOPED_TRACE(message->type().name().toStdString());
        deliver(client, *message);
        Messages replies = repliesSoFar(client);
        if (typeId == 7) {
            // The login answers on a later turn.
            ASSERT_TRUE(replies.empty());
            std::unique_ptr<NetworkMessage> reply = client.next();
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->type(), NetworkMessageType::LoginResponse);
            continue;
        }
        ASSERT_EQ(replies.size(), 1u);
        if (LoginFreeTypes.contains(typeId)) {
            EXPECT_EQ(replies[0]->type(), message->type().responseType());
        } else {
            EXPECT_EQ(replies[0]->type(), NetworkMessageType::ServerErrorEvent);
            EXPECT_TRUE(explanationOf(*replies[0])
                            .startsWith(QStringLiteral("You need to login first to perform this action: ")
                                + message->type().name()))
                << explanationOf(*replies[0]).toStdString();
        }
    }
}

TEST_F(AdmissionTable, APlainUserGetsEachRefusalInItsFormAndEachGrantAnswered)
{
    UserSession* session = createSession(2, ClientType::Windows);
    session_test::Client& client = connectClient(session->userSessionId());
    // The session's first UDP key, on the next turn.
    ASSERT_TRUE(server_test::waitUntil([&] { return !session->udpCryptKey().isEmpty(); }));
    repliesSoFar(client);
    const Messages messages = everyMessageType();
    const QList<qint16> userTypes = network_message_processor_impl::userRequestTypeIds();
    const QSet<qint16> handled(userTypes.cbegin(), userTypes.cend());
    LogCapture log;
    for (const auto& message : messages) {
        const qint16 typeId = message->type().toInt();
        // The logout ends the session: it comes last.
        if (LoginFreeTypes.contains(typeId) || typeId == LogoutTypeId)
            continue;
        SCOPED_TRACE(message->type().name().toStdString());
        const Permission permission = m_processor->checkPermission(*message, 2);
        deliver(client, *message);
        const Messages replies = repliesSoFar(client);
        if (!permission.isGranted()) {
            ASSERT_EQ(replies.size(), 1u) << replies.front()->toString().toStdString();
            const NetworkMessage& reply = *replies[0];
            if (message->isRequest() && message->type().hasErrorResponse()) {
                ASSERT_EQ(reply.type(), message->type().responseType());
                const auto& response = static_cast<const Response&>(reply);
                EXPECT_EQ(response.requestId(), static_cast<const Request&>(*message).requestId());
                EXPECT_EQ(response.error().errorCode(), ResponseErrorCode::CommonError);
                EXPECT_EQ(response.error().errorText(), permission.toString());
            } else {
                ASSERT_EQ(reply.type(), NetworkMessageType::ServerErrorEvent);
                EXPECT_EQ(explanationOf(reply), permission.toString());
            }
            EXPECT_TRUE(permission.toString().startsWith(QStringLiteral("Permission denied")));
        } else if (RelayTypes.contains(typeId)) {
            // Null relays reach nobody, or tell the sender why not.
            EXPECT_LE(replies.size(), 1u);
        } else if (handled.contains(typeId)) {
            // Its handler answers with its own response, perhaps later from
            // the thread pool.
            const NetworkMessageType responseType = message->type().responseType();
            bool answered = std::any_of(replies.cbegin(), replies.cend(),
                [&](const auto& reply) { return reply->type() == responseType; });
            while (!answered) {
                const std::unique_ptr<NetworkMessage> later = client.next();
                ASSERT_TRUE(later) << "no answer";
                answered = later->type() == responseType;
            }
            for (const auto& reply : replies)
                EXPECT_FALSE(explanationOf(*reply).startsWith(QStringLiteral("Unhandled case: ")));
        } else {
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(
                explanationOf(*replies[0]), QStringLiteral("Unhandled case: ") + QString::number(typeId));
        }
    }
    deliver(client, *find(messages, LogoutTypeId));
    const Messages replies = repliesSoFar(client);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]->type(), NetworkMessageType::LogoutResponse);
    // Each refusal is logged with the operation, the user and the reason.
    EXPECT_TRUE(log.texts(QtWarningMsg)
                    .contains(QStringLiteral("Permission denied, operation 'ServerHealthRequest', user "
                                             "'user2', denial reason: 'Admin rights required'")));
}

TEST_F(AdmissionTable, GrantsFollowTheRoleNotTheIdsNamed)
{
    const Messages messages = everyMessageType();
    for (const qint16 typeId : AlwaysGrantedTypes) {
        const NetworkMessage* message = find(messages, typeId);
        ASSERT_TRUE(message);
        EXPECT_TRUE(m_processor->checkPermission(*message, 2).isGranted()) << typeId;
    }
    for (const qint16 typeId : AdminTypes) {
        const NetworkMessage* message = find(messages, typeId);
        ASSERT_TRUE(message);
        EXPECT_TRUE(m_processor->checkPermission(*message, 1).isGranted()) << typeId;
        EXPECT_EQ(m_processor->checkPermission(*message, 2).toString(),
            QStringLiteral("Permission denied: Admin rights required."))
            << typeId;
    }
    // A suspended administrator is no administrator, for the crash simulation
    // as for the rest.
    setUserStatus(1, UserStatus::Suspended);
    EXPECT_FALSE(m_processor->checkPermission(*find(messages, 157), 1).isGranted());
}

TEST_F(AdmissionTable, TheRegistriesHoldDisjointRequestTypes)
{
    const QList<qint16> loginFree = network_message_processor_impl::loginFreeRequestTypeIds();
    const QList<qint16> user = network_message_processor_impl::userRequestTypeIds();
    EXPECT_EQ(QSet<qint16>(loginFree.cbegin(), loginFree.cend()), LoginFreeTypes);
    // The socket workers bound what a connection without a session may send
    // by the type's own word: it must name the same requests.
    for (const qint16 typeId : NetworkMessageType::values())
        EXPECT_EQ(NetworkMessageType(typeId).isLoginFree(), LoginFreeTypes.contains(typeId)) << typeId;
    const Messages messages = everyMessageType();
    for (const qint16 typeId : user) {
        EXPECT_FALSE(LoginFreeTypes.contains(typeId)) << typeId;
        const NetworkMessage* message = find(messages, typeId);
        ASSERT_TRUE(message && message->isRequest()) << typeId;
        // A session request never comes without a session, nor the reverse.
        EXPECT_EQ(m_processor->createLoginFreeRequestHandler(static_cast<const Request&>(*message)), nullptr);
    }
    const NetworkMessage* login = find(messages, 7);
    EXPECT_EQ(
        m_processor->createUserRequestHandler(static_cast<const Request&>(*login), 1, QByteArray(16, 'x')),
        nullptr);
}

TEST(StatelessRequests, AreReservedAndUnsupported)
{
    NetworkMessageProcessor processor(nullptr, nullptr);
    const RequestResult result = processor.handleStatelessRequest(TcpPingRequest(1, 1, 0), 1);
    EXPECT_TRUE(result.response.isNull());
    EXPECT_EQ(result.errorText, QStringLiteral("Unsupported"));
}

} // namespace
