#pragma once

#include "NetworkMessageClass.h"
#include "Request.h"
#include "impl/MessageShapes.h"

namespace client_server_protocol {

// Whom a test push notification goes to; a 32-bit number on the wire. Any
// number is kept as it arrives: the handler sends to all users for every
// value but SenderOnly, and only the text form tells unknown values apart.
enum class TestPushNotificationTarget : qint32
{
    SenderOnly = 0,
    AllUsers = 1
};

// "SenderOnly", "AllUsers", or "Unknown" for any other number; logs nothing.
QString testPushNotificationTargetName(TestPushNotificationTarget target);

// Asks the server to send a test push notification to the requester's own
// sessions or to those of all users.
class TestPushNotificationRequest : public Request
{
public:
    // The null request: SenderOnly.
    TestPushNotificationRequest();
    TestPushNotificationRequest(qint32 requestId, TestPushNotificationTarget target);

    TestPushNotificationTarget target() const { return m_target; }

    // [Int32 request id, Int32 target]; later items are ignored. The null
    // object after a "Wrong args:" line when an item is missing or of another
    // type.
    static TestPushNotificationRequest fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // Labels "isNull", "requestId", "target": the null request lists its
    // members too.
    QString toString() const override;

private:
    TestPushNotificationTarget m_target;
};

class TestPushNotificationResponse
    : public client_server_protocol_impl::PlainResponse<TestPushNotificationResponse,
          NetworkMessageType::TestPushNotificationResponse>
{
public:
    using PlainResponse::PlainResponse;
};

HALVET_NETWORK_MESSAGE_CLASS(TestPushNotificationRequest)
HALVET_NETWORK_MESSAGE_CLASS(TestPushNotificationResponse)

} // namespace client_server_protocol
