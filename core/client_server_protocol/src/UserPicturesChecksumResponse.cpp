/*
 * Carries two picture checksums as raw bytes after the request id: one for users sharing a room
 * with the requester, one for all users. fromArgs accepts the third item as optional. toArgs
 * always writes all three items.
 */
#include "UserPicturesChecksumResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

UserPicturesChecksumResponse::UserPicturesChecksumResponse()
    : Response(NetworkMessageType::UserPicturesChecksumResponse)
{
}

UserPicturesChecksumResponse::UserPicturesChecksumResponse(qint32 requestId,
    const QByteArray& byMutualRoomsUserPicturesChecksum, const QByteArray& allUserPicturesChecksum)
    : Response(NetworkMessageType::UserPicturesChecksumResponse, requestId, ResponseError())
    , m_byMutualRoomsUserPicturesChecksum(byMutualRoomsUserPicturesChecksum)
    , m_allUserPicturesChecksum(allUserPicturesChecksum)
{
}

UserPicturesChecksumResponse UserPicturesChecksumResponse::fromArgs(const ArgList& args)
{
    ArgReader reader(&args);
    const qint32 requestId = reader.readInt32();
    const QByteArray byMutualRoomsUserPicturesChecksum = reader.readByteArray();
    // Only the third item is optional. [3, bytes] reads with an empty all-users checksum, while
    // [3] fails at the second read and gives the null response. A third item that is present but
    // not a ByteArray still sets the error.
    const QByteArray allUserPicturesChecksum = reader.hasNext() ? reader.readByteArray() : QByteArray();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return UserPicturesChecksumResponse();
    }
    return UserPicturesChecksumResponse(
        requestId, byMutualRoomsUserPicturesChecksum, allUserPicturesChecksum);
}

ArgList UserPicturesChecksumResponse::toArgs() const
{
    ArgList args = requestIdArgs();
    args.append(m_byMutualRoomsUserPicturesChecksum);
    // Both checksums are always written, even when empty, so this class's own output always has
    // three items.
    args.append(m_allUserPicturesChecksum);
    return args;
}

QString UserPicturesChecksumResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UserPicturesChecksumResponse::toString")),
        Response::toString());
    // toHex prints each byte as two lower-case hex digits, so bytes 0xAB 0x01 print as "ab01".
    // Those digits are ASCII, so fromLatin1 maps them one to one.
    builder.add(QStringLiteral("m_byMutualRoomsUserPicturesChecksum"),
        QString::fromLatin1(m_byMutualRoomsUserPicturesChecksum.toHex()));
    builder.add(
        QStringLiteral("m_allUserPicturesChecksum"), QString::fromLatin1(m_allUserPicturesChecksum.toHex()));
    return builder.toString();
}

} // namespace client_server_protocol
