/*
 * Carries the server's self-registration options as one ByteArray item. Reading has two stages:
 * the ArgReader must find the item, and then UserSelfRegistrationOptions::fromByteArray decodes
 * it. Only a failure in the first stage gives the null event.
 */
#include "UserSelfRegistrationOptionsChangedEvent.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UserSelfRegistrationOptionsChangedEvent::UserSelfRegistrationOptionsChangedEvent()
    : NetworkMessage(NetworkMessageType::UserSelfRegistrationOptionsChangedEvent, true)
{
}

UserSelfRegistrationOptionsChangedEvent::UserSelfRegistrationOptionsChangedEvent(
    const UserSelfRegistrationOptions& userSelfRegistrationOptions)
    : NetworkMessage(NetworkMessageType::UserSelfRegistrationOptionsChangedEvent, false)
    , m_userSelfRegistrationOptions(userSelfRegistrationOptions)
{
}

UserSelfRegistrationOptionsChangedEvent UserSelfRegistrationOptionsChangedEvent::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    // Only this read decides between the null event and a real one. Decoding happens after the
    // check.
    const QByteArray optionBytes = reader.readByteArray();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UserSelfRegistrationOptionsChangedEvent();
    }
    // Bytes that do not decode still give a non-null event, which then holds the null options.
    return UserSelfRegistrationOptionsChangedEvent(UserSelfRegistrationOptions::fromByteArray(optionBytes));
}

ArgList UserSelfRegistrationOptionsChangedEvent::toArgs() const
{
    ArgList args;
    // toByteArray gives the same byte form that fromArgs passes to fromByteArray.
    args.append(m_userSelfRegistrationOptions.toByteArray());
    return args;
}

QString UserSelfRegistrationOptionsChangedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::UserSelfRegistrationOptionsChangedEvent::toString")));
    // The null flag is printed apart from the options, because a non-null event can hold the null
    // options.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(
        QStringLiteral("m_userSelfRegistrationOptions.toString()"), m_userSelfRegistrationOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
