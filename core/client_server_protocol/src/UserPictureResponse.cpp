/*
 * Answers a picture request with a status, the user id and the serialized picture. The wire order
 * is request id, status byte, user id, picture bytes, in both toArgs and fromArgs. castToStatus
 * turns an incoming byte into the enum, and displayName turns the enum into text for toString.
 */
#include "UserPictureResponse.h"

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

namespace {

// Values 0 to 2 pass unchanged. Any other byte, for example 5, is logged and becomes
// StatusNotModified, so a bad status alone does not reject the message.
UserPictureResponse::Status castToStatus(qint8 value)
{
    switch (value) {
    case UserPictureResponse::StatusNotFound:
    case UserPictureResponse::StatusNotModified:
    case UserPictureResponse::CreatedOrUpdated:
        return UserPictureResponse::Status(value);
    default:
        qCritical() << "Unexpected statusValue:" << int(value);
        return UserPictureResponse::StatusNotModified;
    }
}

} // namespace

QString UserPictureResponse::displayName(Status status)
{
    // There is no default branch, so a value outside the three falls out of the switch to the log
    // below. For example, Status(9) prints "9".
    switch (status) {
    case StatusNotFound:
        return QStringLiteral("StatusNotFound");
    case StatusNotModified:
        return QStringLiteral("StatusNotModified");
    case CreatedOrUpdated:
        return QStringLiteral("CreatedOrUpdated");
    }
    qCritical() << "Unexpected status:" << int(status);
    return QString::number(int(status));
}

UserPictureResponse::UserPictureResponse()
    : Response(NetworkMessageType::UserPictureResponse)
    , m_status(StatusNotModified)
    , m_userId(0)
{
}

UserPictureResponse::UserPictureResponse(
    qint32 requestId, Status status, qint64 userId, const UserPicture& userPicture)
    : Response(NetworkMessageType::UserPictureResponse, requestId, ResponseError())
    , m_status(status)
    , m_userId(userId)
    , m_userPicture(userPicture)
{
}

UserPictureResponse UserPictureResponse::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    // The status is kept as a raw byte here and converted only after every read has succeeded.
    const qint8 status = reader.readInt8();
    const qint64 userId = reader.readInt64();
    const QByteArray pictureBytes = reader.readByteArray();
    UserPicture userPicture;
    // The || short-circuits, so the picture bytes reach the serializer only when all four reads
    // worked.
    if (reader.hasError() || !UserPictureSerializer::fromByteArray(pictureBytes, &userPicture)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UserPictureResponse();
    }
    // castToStatus runs only on this success path, so "Unexpected statusValue:" is logged only for
    // messages that are otherwise well formed.
    return UserPictureResponse(requestId, castToStatus(status), userId, userPicture);
}

ArgList UserPictureResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    // The explicit qint8 cast makes the item an Int8, which is what readInt8 in fromArgs expects.
    args.append(qint8(m_status));
    args.append(m_userId);
    args.append(UserPictureSerializer::toByteArray(m_userPicture));
    return args;
}

QString UserPictureResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UserPictureResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("displayName(m_status)"), displayName(m_status));
    builder.add(QStringLiteral("m_userId"), m_userId);
    builder.add(QStringLiteral("m_userPicture.toString()"), m_userPicture.toString());
    return builder.toString();
}

} // namespace client_server_protocol
