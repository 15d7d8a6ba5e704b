/*
 * Carries a user picture as one ByteArray item. Both directions go through UserPictureSerializer,
 * and a failed read logs "Wrong args:" and gives the null event.
 */
#include "UserPictureChangedEvent.h"

#include "impl/ArgListLogText.h"
#include "impl/UserPictureSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;
using client_server_protocol_impl::UserPictureSerializer;

namespace client_server_protocol {

UserPictureChangedEvent::UserPictureChangedEvent()
    : NetworkMessage(NetworkMessageType::UserPictureChangedEvent, true)
{
}

UserPictureChangedEvent::UserPictureChangedEvent(const UserPicture& userPicture)
    : NetworkMessage(NetworkMessageType::UserPictureChangedEvent, false)
    , m_userPicture(userPicture)
{
}

UserPictureChangedEvent UserPictureChangedEvent::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const QByteArray bytes = reader.readByteArray();
    UserPicture userPicture;
    // The || short-circuits, so the serializer is called only when the reader got a ByteArray. If
    // the serializer fails, it logs its own line before this one.
    if (reader.hasError() || !UserPictureSerializer::fromByteArray(bytes, &userPicture)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UserPictureChangedEvent();
    }
    return UserPictureChangedEvent(userPicture);
}

ArgList UserPictureChangedEvent::toArgs() const
{
    ArgList args;
    // The serializer's output is the exact byte form that fromArgs hands back to
    // UserPictureSerializer::fromByteArray.
    args.append(UserPictureSerializer::toByteArray(m_userPicture));
    return args;
}

QString UserPictureChangedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::UserPictureChangedEvent::toString")));
    // The null flag is printed separately from the picture, because a non-null event may carry the
    // null picture.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userPicture.toString()"), m_userPicture.toString());
    return builder.toString();
}

} // namespace client_server_protocol
