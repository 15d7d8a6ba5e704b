/*
 * Converts a test push request to and from two Int32 items, and names its target for logs. The
 * target is kept as the raw number it arrives as, with no range check, so an unknown value
 * survives fromArgs, toArgs and toString unchanged. Only testPushNotificationTargetName turns it
 * into text.
 */
#include "TestPushNotificationRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// No default case: any number outside both enumerators leaves the switch and reaches the fallback.
// For example, target 5 gives "Unknown".
QString testPushNotificationTargetName(TestPushNotificationTarget target)
{
    switch (target) {
    case TestPushNotificationTarget::SenderOnly:
        return QStringLiteral("SenderOnly");
    case TestPushNotificationTarget::AllUsers:
        return QStringLiteral("AllUsers");
    }
    return QStringLiteral("Unknown");
}

// A failed parse therefore means the sender only, the narrower of the two targets.
TestPushNotificationRequest::TestPushNotificationRequest()
    : Request(NetworkMessageType::TestPushNotificationRequest)
    , m_target(TestPushNotificationTarget::SenderOnly)
{
}

TestPushNotificationRequest::TestPushNotificationRequest(qint32 requestId, TestPushNotificationTarget target)
    : Request(NetworkMessageType::TestPushNotificationRequest, requestId)
    , m_target(target)
{
}

TestPushNotificationRequest TestPushNotificationRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    // Read as a plain Int32 and converted only after both reads succeed.
    qint32 target = 0;
    if (!args.get(0, &requestId) || !args.get(1, &target)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return TestPushNotificationRequest();
    }
    // Every 32-bit number is a value of the enumeration's underlying type,
    // so keeping an unknown one is defined.
    return TestPushNotificationRequest(requestId, TestPushNotificationTarget(target));
}

ArgList TestPushNotificationRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    // Cast back to the underlying number, so a target such as 5 goes out exactly as it came in.
    args.append(qint32(m_target));
    return args;
}

QString TestPushNotificationRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::TestPushNotificationRequest::toString")));
    builder.add(QStringLiteral("isNull"), m_isNull);
    builder.add(QStringLiteral("requestId"), m_requestId);
    builder.add(QStringLiteral("target"), testPushNotificationTargetName(m_target));
    return builder.toString();
}

} // namespace client_server_protocol
