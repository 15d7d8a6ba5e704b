/*
 * Writes session infos and lists of them as ArgList forms and reads both back. The single-info
 * form has four items: hash, creation time, IPv4 address and client type. The list versions pass
 * each record through RecordListForm, with the single-info functions as callbacks, so a null info
 * becomes an empty item and back.
 */
#include "impl/UserSessionInfoSerializer.h"

#include "impl/RecordListForm.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

namespace client_server_protocol_impl {

QByteArray UserSessionInfoSerializer::toByteArray(const UserSessionInfo& userSessionInfo)
{
    if (userSessionInfo.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.append(userSessionInfo.userSessionIdHash());
    args.append(userSessionInfo.userSessionCreatedUtcInMillis());
    args.append(userSessionInfo.clientIpV4Address());
    // The client type goes as its toInt value narrowed to Int8, matching readInt8 at index 3;
    // ClientType::fromInt maps it back on read.
    args.append(qint8(userSessionInfo.clientType().toInt()));
    return args.toByteArray();
}

QByteArray UserSessionInfoSerializer::toByteArray(const UserSessionInfoList& userSessionInfos)
{
    return RecordListForm::toByteArray(userSessionInfos,
        [](const UserSessionInfo& userSessionInfo) { return toByteArray(userSessionInfo); });
}

bool UserSessionInfoSerializer::fromByteArray(const QByteArray& bytes, UserSessionInfo* userSessionInfo)
{
    if (bytes.isEmpty()) {
        *userSessionInfo = UserSessionInfo();
        return true;
    }
    ArgReader reader(bytes);
    const QByteArray userSessionIdHash = reader.readByteArray();
    const qint64 userSessionCreatedUtcInMillis = reader.readInt64();
    // The address is read as UInt32, so the writer's item must be of that type or the reader
    // reports an error.
    const quint32 clientIpV4Address = reader.readUInt32();
    const qint8 clientType = reader.readInt8();
    // Checked once after all four reads; *userSessionInfo is assigned only when it passes, so a
    // failure leaves the output as it was.
    if (!RecordListForm::checkReader(reader)) {
        return false;
    }
    *userSessionInfo = UserSessionInfo(
        userSessionIdHash, userSessionCreatedUtcInMillis, clientIpV4Address, ClientType::fromInt(clientType));
    return true;
}

bool UserSessionInfoSerializer::fromByteArray(const QByteArray& bytes, UserSessionInfoList* userSessionInfos)
{
    // The lambda selects the single-info overload, which cannot be named directly here because
    // fromByteArray also names this list overload.
    return RecordListForm::fromByteArray(
        bytes, userSessionInfos, [](const QByteArray& infoBytes, UserSessionInfo* userSessionInfo) {
            return fromByteArray(infoBytes, userSessionInfo);
        });
}

} // namespace client_server_protocol_impl
