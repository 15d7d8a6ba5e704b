/*
 * A ServerProperty is a type tag plus an opaque byte payload. The from* factories serialise a
 * record under its tag, and the to* accessors decode the payload only when the tag matches.
 * fromTypeAndData checks incoming bytes by decoding and re-encoding them through the record class
 * for their tag. The permission accessors do not return the stored set directly; they pass it
 * through a combiner together with an all-granted set. toString decodes the payload per type so
 * the log shows readable values, while the records' own toString methods keep secrets out.
 */
#include "server_property/ServerProperty.h"

#include "access_tokens/WebApiAccessTokens.h"
#include "permissions/GlobalPermissions.h"
#include "permissions/GlobalPermissionsCombiner.h"
#include "permissions/RoomPermissions.h"
#include "permissions/RoomPermissionsCombiner.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "server_options/DirectoryServerOptions.h"
#include "server_options/PushNotificationOptions.h"
#include "server_options/SelfSignedSslCertificateOptions.h"
#include "server_options/ServerSslOptions.h"
#include "server_options/SmtpServerOptions.h"
#include "server_options/UserSelfRegistrationOptions.h"

// Every property built through this constructor is non-null, even with empty data. Only the
// default constructor leaves m_isNull set.
ServerProperty::ServerProperty(ServerPropertyType type, const QByteArray& data)
    : m_isNull(false)
    , m_type(type)
    , m_data(data)
{
}

// Each payload is read and written back through its record class, so the stored bytes are always
// that class's own encoding. Unreadable bytes become the encoding of the null record, which
// differs by type. For ServerSslOptions that is a full list of false and empty strings. For
// DirectoryServerOptions it is empty bytes.
ServerProperty ServerProperty::fromTypeAndData(const ServerPropertyType& type, const QByteArray& data)
{
    switch (type.value()) {
    // An undefined type gives the null property, whatever data was passed in.
    case ServerPropertyType::Undefined:
        return ServerProperty();
    case ServerPropertyType::BasicGlobalPermissions:
        return ServerProperty(type, GlobalPermissions::fromByteArray(data).toByteArray());
    case ServerPropertyType::WebApiAccessTokens:
        return ServerProperty(type, WebApiAccessTokens::fromByteArray(data).toByteArray());
    case ServerPropertyType::BasicPublicRoomPermissions:
    // Both room kinds share RoomPermissions encoding. The tag alone tells them apart.
    case ServerPropertyType::BasicPrivateRoomPermissions:
        return ServerProperty(type, RoomPermissions::fromByteArray(data).toByteArray());
    case ServerPropertyType::ServerSslOptions:
        return ServerProperty(type, ServerSslOptions::fromByteArray(data).toByteArray());
    case ServerPropertyType::PushNotificationOptions:
        return ServerProperty(type, PushNotificationOptions::fromByteArray(data).toByteArray());
    case ServerPropertyType::DirectoryServerOptions:
        return ServerProperty(type, DirectoryServerOptions::fromByteArray(data).toByteArray());
    case ServerPropertyType::SmtpServerOptions:
        return ServerProperty(type, SmtpServerOptions::fromByteArray(data).toByteArray());
    case ServerPropertyType::UserSelfRegistrationOptions:
        return ServerProperty(type, UserSelfRegistrationOptions::fromByteArray(data).toByteArray());
    // The server id is raw bytes with no record class, so it is stored exactly as passed.
    case ServerPropertyType::HalvetServerId:
        return ServerProperty(type, data);
    case ServerPropertyType::SelfSignedSslCertificateOptions:
        return ServerProperty(type, SelfSignedSslCertificateOptions::fromByteArray(data).toByteArray());
    }
    // The switch has no default branch. A type value outside the listed cases falls through to
    // here, where its name is logged and the null property is returned.
    qCritical() << "Unhandled:" << type.name();
    return ServerProperty();
}

ServerProperty ServerProperty::fromBasicGlobalPermissions(const GlobalPermissions& permissions)
{
    // No check on the permissions: whatever toByteArray writes is stored under this tag.
    return ServerProperty(ServerPropertyType::BasicGlobalPermissions, permissions.toByteArray());
}

ServerProperty ServerProperty::fromWebApiAccessTokens(const WebApiAccessTokens& tokens)
{
    return ServerProperty(ServerPropertyType::WebApiAccessTokens, tokens.toByteArray());
}

ServerProperty ServerProperty::fromBasicPublicRoomPermissions(const RoomPermissions& permissions)
{
    return ServerProperty(ServerPropertyType::BasicPublicRoomPermissions, permissions.toByteArray());
}

ServerProperty ServerProperty::fromBasicPrivateRoomPermissions(const RoomPermissions& permissions)
{
    return ServerProperty(ServerPropertyType::BasicPrivateRoomPermissions, permissions.toByteArray());
}

ServerProperty ServerProperty::fromServerSslOptions(const ServerSslOptions& options)
{
    return ServerProperty(ServerPropertyType::ServerSslOptions, options.toByteArray());
}

ServerProperty ServerProperty::fromPushNotificationOptions(const PushNotificationOptions& options)
{
    return ServerProperty(ServerPropertyType::PushNotificationOptions, options.toByteArray());
}

ServerProperty ServerProperty::fromDirectoryServerOptions(const DirectoryServerOptions& options)
{
    // A null directory record writes empty bytes. The resulting property is still non-null and
    // carries this tag.
    return ServerProperty(ServerPropertyType::DirectoryServerOptions, options.toByteArray());
}

ServerProperty ServerProperty::fromSmtpServerOptions(const SmtpServerOptions& options)
{
    return ServerProperty(ServerPropertyType::SmtpServerOptions, options.toByteArray());
}

ServerProperty ServerProperty::fromUserSelfRegistrationOptions(const UserSelfRegistrationOptions& options)
{
    return ServerProperty(ServerPropertyType::UserSelfRegistrationOptions, options.toByteArray());
}

ServerProperty ServerProperty::fromSelfSignedSslCertificateOptions(
    const SelfSignedSslCertificateOptions& options)
{
    return ServerProperty(ServerPropertyType::SelfSignedSslCertificateOptions, options.toByteArray());
}

ServerProperty ServerProperty::fromHalvetServerId(const QByteArray& serverId)
{
    // The id is kept exactly as given, matching the raw pass-through in fromTypeAndData.
    return ServerProperty(ServerPropertyType::HalvetServerId, serverId);
}

GlobalPermissions ServerProperty::toBasicGlobalPermissions() const
{
    // With no stored property at all, every global permission is granted.
    if (m_isNull)
        return GlobalPermissions::allGranted();
    // A property with another tag contributes a default-constructed set instead of decoding
    // foreign bytes.
    GlobalPermissions stored;
    if (m_type == ServerPropertyType::BasicGlobalPermissions)
        stored = GlobalPermissions::fromByteArray(m_data);
    // The all-granted set goes to the combiner first and the stored set second. The result is
    // whatever the combiner makes of that pair.
    GlobalPermissionsCombiner combiner;
    combiner.add(GlobalPermissions::allGranted());
    combiner.add(stored);
    return combiner.combine();
}

// The basic room sets of both kinds resolve alike; only the type read differs.
static RoomPermissions resolveBasicRoomPermissions(const ServerProperty& property, ServerPropertyType kind)
{
    // A null property grants everything, the same as the global case.
    if (property.isNull())
        return RoomPermissions::allGranted();
    RoomPermissions stored;
    // Only a matching tag decodes its payload. For example, a public-room property asked for
    // private permissions contributes a default-constructed set.
    if (property.type() == kind)
        stored = RoomPermissions::fromByteArray(property.data());
    RoomPermissionsCombiner combiner;
    combiner.add(RoomPermissions::allGranted(), false);
    combiner.add(stored, false);
    return combiner.combine();
}

RoomPermissions ServerProperty::toBasicPublicRoomPermissions() const
{
    return resolveBasicRoomPermissions(*this, ServerPropertyType::BasicPublicRoomPermissions);
}

RoomPermissions ServerProperty::toBasicPrivateRoomPermissions() const
{
    return resolveBasicRoomPermissions(*this, ServerPropertyType::BasicPrivateRoomPermissions);
}

// Reads the record when the property is of the record's own kind.
template <typename Record> static Record readRecord(const ServerProperty& property, ServerPropertyType kind)
{
    // A mismatched tag gives the default-constructed record, which is the null record for every
    // options class, rather than its defaultValue. Callers therefore need isNull to choose a
    // fallback.
    return property.type() == kind ? Record::fromByteArray(property.data()) : Record();
}

ServerSslOptions ServerProperty::toServerSslOptions() const
{
    return readRecord<ServerSslOptions>(*this, ServerPropertyType::ServerSslOptions);
}

PushNotificationOptions ServerProperty::toPushNotificationOptions() const
{
    return readRecord<PushNotificationOptions>(*this, ServerPropertyType::PushNotificationOptions);
}

DirectoryServerOptions ServerProperty::toDirectoryServerOptions() const
{
    return readRecord<DirectoryServerOptions>(*this, ServerPropertyType::DirectoryServerOptions);
}

SmtpServerOptions ServerProperty::toSmtpServerOptions() const
{
    return readRecord<SmtpServerOptions>(*this, ServerPropertyType::SmtpServerOptions);
}

UserSelfRegistrationOptions ServerProperty::toUserSelfRegistrationOptions() const
{
    return readRecord<UserSelfRegistrationOptions>(*this, ServerPropertyType::UserSelfRegistrationOptions);
}

SelfSignedSslCertificateOptions ServerProperty::toSelfSignedSslCertificateOptions() const
{
    return readRecord<SelfSignedSslCertificateOptions>(
        *this, ServerPropertyType::SelfSignedSslCertificateOptions);
}

WebApiAccessTokens ServerProperty::toWebApiAccessTokens() const
{
    return readRecord<WebApiAccessTokens>(*this, ServerPropertyType::WebApiAccessTokens);
}

QByteArray ServerProperty::toHalvetServerId() const
{
    // The id is returned raw for its own tag and as empty bytes for any other tag.
    return m_type == ServerPropertyType::HalvetServerId ? m_data : QByteArray();
}

QString ServerProperty::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName("ServerProperty::toString"));
    builder.add("m_isNull", m_isNull);
    builder.add("m_type", m_type.name());
    // Each tag shows its payload through the matching accessor, so the log output goes through the
    // same decoding that callers use.
    switch (m_type.value()) {
    case ServerPropertyType::BasicGlobalPermissions:
        builder.add("toBasicGlobalPermissions().toString()", toBasicGlobalPermissions().toString());
        break;
    case ServerPropertyType::WebApiAccessTokens:
        builder.add("toWebApiAccessTokens().toString()", toWebApiAccessTokens().toString());
        break;
    case ServerPropertyType::BasicPublicRoomPermissions:
        builder.add("toBasicPublicRoomPermissions().toString()", toBasicPublicRoomPermissions().toString());
        break;
    case ServerPropertyType::BasicPrivateRoomPermissions:
        builder.add("toBasicPrivateRoomPermissions().toString()", toBasicPrivateRoomPermissions().toString());
        break;
    case ServerPropertyType::ServerSslOptions:
        builder.add("toServerSslOptions().toString()", toServerSslOptions().toString());
        break;
    case ServerPropertyType::PushNotificationOptions:
        builder.add("toPushNotificationOptions().toString()", toPushNotificationOptions().toString());
        break;
    case ServerPropertyType::DirectoryServerOptions:
        builder.add("toDirectoryServerOptions().toString()", toDirectoryServerOptions().toString());
        break;
    case ServerPropertyType::SmtpServerOptions:
        builder.add("toSmtpServerOptions().toString()", toSmtpServerOptions().toString());
        break;
    case ServerPropertyType::UserSelfRegistrationOptions:
        builder.add("toUserSelfRegistrationOptions().toString()", toUserSelfRegistrationOptions().toString());
        break;
    case ServerPropertyType::HalvetServerId:
        // Raw id bytes are logged as hex. The hex output is ASCII, so fromLatin1 converts it
        // without loss.
        builder.add("QString(toHalvetServerId().toHex())", QString::fromLatin1(toHalvetServerId().toHex()));
        break;
    case ServerPropertyType::SelfSignedSslCertificateOptions:
        builder.add(
            "toSelfSignedSslCertificateOptions().toString()", toSelfSignedSslCertificateOptions().toString());
        break;
    // Undefined and any unlisted tag show only the type name and payload size, never the bytes
    // themselves.
    default:
        builder.add("m_type.name()", m_type.name());
        builder.add("m_data.size()", QString::number(m_data.size()));
        break;
    }
    return builder.toString();
}
