/*
 * Writes a user picture as a five-item ArgList and reads it back. The null picture and the empty
 * byte array stand for each other in both directions, so only non-empty bytes are parsed.
 */
#include "impl/UserPictureSerializer.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol_impl {

QByteArray UserPictureSerializer::toByteArray(const UserPicture& userPicture)
{
    if (userPicture.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.append(userPicture.userId());
    args.append(userPicture.imageData());
    args.append(userPicture.properties().toByteArray());
    args.append(userPicture.createdUtcMillis());
    args.append(userPicture.lastModifiedUtcMillis());
    return args.toByteArray();
}

bool UserPictureSerializer::fromByteArray(const QByteArray& bytes, UserPicture* userPicture)
{
    // The empty form means the null picture, so this succeeds without reading and resets any
    // picture the output held.
    if (bytes.isEmpty()) {
        *userPicture = UserPicture();
        return true;
    }
    ArgReader reader(bytes);
    const qint64 userId = reader.readInt64();
    const QByteArray imageData = reader.readByteArray();
    const QByteArray properties = reader.readByteArray();
    const qint64 createdUtcMillis = reader.readInt64();
    const qint64 lastModifiedUtcMillis = reader.readInt64();
    // The error state is checked once, after all five reads, so a failure at any item ends here;
    // *userPicture is assigned only past this check, which keeps it unchanged on failure.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    *userPicture = UserPicture(userId, imageData, UserPictureProperties::fromByteArray(properties),
        createdUtcMillis, lastModifiedUtcMillis);
    return true;
}

} // namespace client_server_protocol_impl
