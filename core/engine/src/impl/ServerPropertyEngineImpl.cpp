/*
 * Reads and writes typed server settings, each kept as one ServerProperty row keyed by its
 * ServerPropertyType. Every getter selects the row and converts it. The option records fall back
 * to their defaultValue when no row exists, and the other getters leave the missing case to
 * ServerProperty's own conversion. Every setter converts its value to a property and goes through
 * setProperty, which writes and emits a change event only when the stored row differs. Outside the
 * GUI application, the server id is generated and stored on its first read.
 */
#include "impl/ServerPropertyEngineImpl.h"

#include "Engine.h"
#include "EngineEvents.h"
#include "ServerPropertyDao.h"
#include "Storage.h"
#include "prime/RandomUtil.h"

namespace engine_impl {

namespace {

// The option record stored in the property, or the record's default when
// nothing is stored.
template <typename Options>
Options optionsOrDefault(const ServerProperty& property, Options (ServerProperty::*read)() const)
{
    // The member pointer, such as &ServerProperty::toSmtpServerOptions, is called only on a
    // non-null property.
    return property.isNull() ? Options::defaultValue() : (property.*read)();
}

} // namespace

ServerPropertyEngineImpl::ServerPropertyEngineImpl(Storage* storage, Engine* engine)
    : ServerPropertyEngine(engine)
    , m_storage(storage)
{
}

ServerProperty ServerPropertyEngineImpl::storedProperty(ServerPropertyType type)
{
    // Nothing is cached, so every getter costs one DAO select.
    return m_storage->serverPropertyDao()->selectServerPropertyByType(type);
}

void ServerPropertyEngineImpl::setProperty(const ServerProperty& property)
{
    ServerPropertyDao* dao = m_storage->serverPropertyDao();
    const ServerProperty oldProperty = dao->selectServerPropertyByType(property.type());
    // Setting a value equal to the stored one writes nothing and emits nothing. When no row
    // exists, the old property is null, and the event carries that null as the old value.
    if (oldProperty == property) {
        return;
    }
    dao->insertOrReplaceServerProperty(property);
    // The new property comes first and the old one second.
    emit engineEvent(ServerPropertyChangedEngineEvent(property, oldProperty));
}

GlobalPermissions ServerPropertyEngineImpl::basicGlobalPermissions()
{
    // The null property resolves to all Granted as well.
    return storedProperty(ServerPropertyType::BasicGlobalPermissions).toBasicGlobalPermissions();
}

void ServerPropertyEngineImpl::setBasicGlobalPermissions(const GlobalPermissions& permissions)
{
    setProperty(ServerProperty::fromBasicGlobalPermissions(permissions));
}

RoomPermissions ServerPropertyEngineImpl::basicPublicRoomPermissions()
{
    // No default is applied here; a missing row yields whatever the null property converts to.
    return storedProperty(ServerPropertyType::BasicPublicRoomPermissions).toBasicPublicRoomPermissions();
}

void ServerPropertyEngineImpl::setBasicPublicRoomPermissions(const RoomPermissions& permissions)
{
    setProperty(ServerProperty::fromBasicPublicRoomPermissions(permissions));
}

RoomPermissions ServerPropertyEngineImpl::basicPrivateRoomPermissions()
{
    // Same as the public-room getter: no default is chosen here.
    return storedProperty(ServerPropertyType::BasicPrivateRoomPermissions).toBasicPrivateRoomPermissions();
}

void ServerPropertyEngineImpl::setBasicPrivateRoomPermissions(const RoomPermissions& permissions)
{
    setProperty(ServerProperty::fromBasicPrivateRoomPermissions(permissions));
}

WebApiAccessTokens ServerPropertyEngineImpl::webApiAccessTokens()
{
    // The null property reads as the empty token set.
    return storedProperty(ServerPropertyType::WebApiAccessTokens).toWebApiAccessTokens();
}

void ServerPropertyEngineImpl::setWebApiAccessTokens(const WebApiAccessTokens& tokens)
{
    // The whole token set is replaced; there is no merging with the stored tokens.
    setProperty(ServerProperty::fromWebApiAccessTokens(tokens));
}

ServerSslOptions ServerPropertyEngineImpl::serverSslOptions()
{
    // A missing row gives ServerSslOptions::defaultValue().
    return optionsOrDefault(
        storedProperty(ServerPropertyType::ServerSslOptions), &ServerProperty::toServerSslOptions);
}

void ServerPropertyEngineImpl::setServerSslOptions(const ServerSslOptions& options)
{
    setProperty(ServerProperty::fromServerSslOptions(options));
}

PushNotificationOptions ServerPropertyEngineImpl::pushNotificationOptions()
{
    return optionsOrDefault(storedProperty(ServerPropertyType::PushNotificationOptions),
        &ServerProperty::toPushNotificationOptions);
}

void ServerPropertyEngineImpl::setPushNotificationOptions(const PushNotificationOptions& options)
{
    setProperty(ServerProperty::fromPushNotificationOptions(options));
}

DirectoryServerOptions ServerPropertyEngineImpl::directoryServerOptions()
{
    return optionsOrDefault(storedProperty(ServerPropertyType::DirectoryServerOptions),
        &ServerProperty::toDirectoryServerOptions);
}

void ServerPropertyEngineImpl::setDirectoryServerOptions(const DirectoryServerOptions& options)
{
    setProperty(ServerProperty::fromDirectoryServerOptions(options));
}

SmtpServerOptions ServerPropertyEngineImpl::smtpServerOptions()
{
    return optionsOrDefault(
        storedProperty(ServerPropertyType::SmtpServerOptions), &ServerProperty::toSmtpServerOptions);
}

void ServerPropertyEngineImpl::setSmtpServerOptions(const SmtpServerOptions& options)
{
    setProperty(ServerProperty::fromSmtpServerOptions(options));
}

UserSelfRegistrationOptions ServerPropertyEngineImpl::userSelfRegistrationOptions()
{
    return optionsOrDefault(storedProperty(ServerPropertyType::UserSelfRegistrationOptions),
        &ServerProperty::toUserSelfRegistrationOptions);
}

void ServerPropertyEngineImpl::setUserSelfRegistrationOptions(const UserSelfRegistrationOptions& options)
{
    setProperty(ServerProperty::fromUserSelfRegistrationOptions(options));
}

QByteArray ServerPropertyEngineImpl::halvetServerId()
{
    const QByteArray storedId = storedProperty(ServerPropertyType::HalvetServerId).toHalvetServerId();
    // A stored id is returned as is. The GUI application never generates one, so there an empty id
    // stays empty and nothing is written.
    if (!storedId.isEmpty() || Engine::isGuiApplication()) {
        return storedId;
    }
    // Peers and the cloud control side tell servers apart by this id: it
    // must not be guessable, so it comes from the cryptographic source.
    const QByteArray newId = RandomUtil::generateRandomBytes(kServerIdSize);
    // Stored through setProperty, so the change event fires and every later read returns this same
    // id.
    setProperty(ServerProperty::fromHalvetServerId(newId));
    return newId;
}

void ServerPropertyEngineImpl::setHalvetServerId(const QByteArray& serverId)
{
    // Storing an empty id makes the next read outside the GUI application generate a fresh one.
    setProperty(ServerProperty::fromHalvetServerId(serverId));
}

SelfSignedSslCertificateOptions ServerPropertyEngineImpl::selfSignedSslCertificateOptions()
{
    // The null record stands for "none": no default is made up here.
    return storedProperty(ServerPropertyType::SelfSignedSslCertificateOptions)
        .toSelfSignedSslCertificateOptions();
}

void ServerPropertyEngineImpl::setSelfSignedSslCertificateOptions(
    const SelfSignedSslCertificateOptions& options)
{
    // Goes through the common write path like every other setter.
    setProperty(ServerProperty::fromSelfSignedSslCertificateOptions(options));
}

} // namespace engine_impl
