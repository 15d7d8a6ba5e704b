/*
 * Carries a user's new picture: the raw image bytes plus a properties record serialized as its own
 * byte array. fromArgs walks the list with an ArgReader, reading each item in turn and checking
 * the reader's error only once at the end. toArgs appends the items in that same order after the
 * request id. Logging keeps to sizes: toString shows the image length and the properties' own
 * text.
 */
#include "SetUserPictureRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

SetUserPictureRequest::SetUserPictureRequest()
    : Request(NetworkMessageType::SetUserPictureRequest)
    , m_userId(0)
{
}

SetUserPictureRequest::SetUserPictureRequest(qint32 requestId, qint64 userId,
    const QByteArray& userPictureData, const UserPictureProperties& userPictureProperties)
    : Request(NetworkMessageType::SetUserPictureRequest, requestId)
    , m_userId(userId)
    , m_userPictureData(userPictureData)
    , m_userPictureProperties(userPictureProperties)
{
}

SetUserPictureRequest SetUserPictureRequest::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const qint64 userId = reader.readInt64();
    const QByteArray userPictureData = reader.readByteArray();
    // fromByteArray runs before the error check, even when this read or an earlier one failed. Its
    // result is then dropped by the null return.
    const UserPictureProperties properties = UserPictureProperties::fromByteArray(reader.readByteArray());
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return SetUserPictureRequest();
    }
    return SetUserPictureRequest(requestId, userId, userPictureData, properties);
}

ArgList SetUserPictureRequest::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_userId);
    args.append(m_userPictureData);
    // The properties go as a nested byte array, so the receiver's reader sees exactly four items.
    args.append(m_userPictureProperties.toByteArray());
    return args;
}

QString SetUserPictureRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::SetUserPictureRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(QStringLiteral("m_userPictureData.size()"), m_userPictureData.size());
    builder.add(QStringLiteral("m_userPictureProperties.toString()"), m_userPictureProperties.toString());
    return builder.toString();
}

} // namespace client_server_protocol
