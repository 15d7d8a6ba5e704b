/*
 * Builds, parses and logs an event that carries a text explanation from the server. It derives
 * from NetworkMessage rather than Request or Response, so it holds no request id.
 */
#include "ServerErrorEvent.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

// The second base argument is true here and false in the filled constructor, matching the null and
// filled events.
ServerErrorEvent::ServerErrorEvent()
    : NetworkMessage(NetworkMessageType::ServerErrorEvent, true)
{
}

ServerErrorEvent::ServerErrorEvent(const QString& explanation)
    : NetworkMessage(NetworkMessageType::ServerErrorEvent, false)
    , m_explanation(explanation)
{
}

ServerErrorEvent ServerErrorEvent::fromArgs(const ArgList& args)
{
    QString explanation;
    if (!args.get(0, &explanation)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return ServerErrorEvent();
    }
    return ServerErrorEvent(explanation);
}

ArgList ServerErrorEvent::toArgs() const
{
    // There is a single item and no request id, so fromArgs reads the explanation at index 0.
    ArgList args;
    args.append(m_explanation);
    return args;
}

QString ServerErrorEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::ServerErrorEvent::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_explanation"), m_explanation);
    return builder.toString();
}

} // namespace client_server_protocol
