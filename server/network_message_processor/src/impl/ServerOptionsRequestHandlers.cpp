/*
 * Answers the administrator's requests for the server-wide option records, and the test push. Each
 * getter reads its record from the server property engine and answers at once; the SSL and
 * directory getters rebuild the record field by field with the secret emptied. Each setter refuses
 * a null record through unreadableRecordError and otherwise stores what it was sent. The SSL and
 * directory setters keep the stored secret unless the request's change flag is set, and the SSL
 * setter also refuses cloud mode and a certificate pair that does not load. The test push hands
 * one notification per session with a device token to the push sender and logs the count.
 */
#include "ServerOptionsRequestHandlers.h"

#include "DirectoryServerOptionsResponse.h"
#include "Engine.h"
#include "HalvetServer.h"
#include "PushNotificationOptionsResponse.h"
#include "PushNotificationSender.h"
#include "ServerPropertyEngine.h"
#include "ServerSslOptionsResponse.h"
#include "SmtpServerOptionsResponse.h"
#include "SslCertificateUtil.h"
#include "UserSelfRegistrationOptionsResponse.h"
#include "UserSession.h"
#include "UserSessionPool.h"

#include <QDebug>

namespace network_message_processor_impl {

using namespace client_server_protocol;

namespace {

// Every handler here reads and writes its record through this one property engine.
ServerPropertyEngine* propertiesOf(HalvetServer* server)
{
    return server->engine()->serverPropertyEngine();
}

// A record whose bytes did not read arrives as the null record; storing it
// would replace the settings by nothing the administrator sent.
ResponseError unreadableRecordError(const char* recordName)
{
    // The same text is logged and answered, for example "The SMTP server options could not be
    // read; nothing was stored."
    const QString text
        = QStringLiteral("The %1 could not be read; nothing was stored.").arg(QLatin1String(recordName));
    qWarning().noquote() << text;
    return ResponseError(text);
}

} // namespace

Response* UserSelfRegistrationOptionsRequestHandler::handle()
{
    return new UserSelfRegistrationOptionsResponse(
        m_request.requestId(), ResponseError(), propertiesOf(server())->userSelfRegistrationOptions());
}

Response* SetUserSelfRegistrationOptionsRequestHandler::handle()
{
    const UserSelfRegistrationOptions& options = m_request.userSelfRegistrationOptions();
    // Refused before the engine is called, so the stored options stay as they were.
    if (options.isNull()) {
        return new SetUserSelfRegistrationOptionsResponse(
            m_request.requestId(), unreadableRecordError("self-registration options"));
    }
    propertiesOf(server())->setUserSelfRegistrationOptions(options);
    return new SetUserSelfRegistrationOptionsResponse(m_request.requestId(), ResponseError());
}

Response* SmtpServerOptionsRequestHandler::handle()
{
    return new SmtpServerOptionsResponse(
        m_request.requestId(), ResponseError(), propertiesOf(server())->smtpServerOptions());
}

Response* SetSmtpServerOptionsRequestHandler::handle()
{
    const SmtpServerOptions& options = m_request.smtpServerOptions();
    if (options.isNull())
        return new SetSmtpServerOptionsResponse(
            m_request.requestId(), unreadableRecordError("SMTP server options"));
    propertiesOf(server())->setSmtpServerOptions(options);
    return new SetSmtpServerOptionsResponse(m_request.requestId(), ResponseError());
}

Response* PushNotificationOptionsRequestHandler::handle()
{
    return new PushNotificationOptionsResponse(
        m_request.requestId(), ResponseError(), propertiesOf(server())->pushNotificationOptions());
}

Response* SetPushNotificationOptionsRequestHandler::handle()
{
    const PushNotificationOptions& options = m_request.pushNotificationOptions();
    if (options.isNull()) {
        return new SetPushNotificationOptionsResponse(
            m_request.requestId(), unreadableRecordError("push notification options"));
    }
    propertiesOf(server())->setPushNotificationOptions(options);
    return new SetPushNotificationOptionsResponse(m_request.requestId(), ResponseError());
}

Response* ServerSslOptionsRequestHandler::handle()
{
    const ServerSslOptions stored = propertiesOf(server())->serverSslOptions();
    // Rebuilt from the stored record so that the last argument, the pass phrase, can be replaced
    // by an empty string while the certificate and key texts go out as stored.
    return new ServerSslOptionsResponse(m_request.requestId(), ResponseError(),
        ServerSslOptions(stored.isUseCaCertificateForSsl(), stored.caCertificateInPem(),
            stored.caCertificatePrivateKey(), QString()));
}

Response* SetServerSslOptionsRequestHandler::handle()
{
    // Every refusal is logged with its reason and answered with the same text as the error.
    const auto refuse = [this](const QString& text) {
        qWarning().noquote() << "SSL options not stored:" << text;
        return new SetServerSslOptionsResponse(m_request.requestId(), ResponseError(text));
    };
    // Cloud mode is checked before the record, so in cloud mode even a null record gets this
    // refusal.
    if (server()->settings().isCloudMode)
        return refuse(QStringLiteral("Setting SSL options on a cloud server doesn't make sense"));
    const ServerSslOptions& requested = m_request.serverSslOptions();
    if (requested.isNull())
        return new SetServerSslOptionsResponse(m_request.requestId(), unreadableRecordError("SSL options"));

    ServerPropertyEngine* properties = propertiesOf(server());
    // With a stored phrase p1 and a request carrying p2 but its change flag off, the pair is
    // checked with p1 and p1 is stored again; with the flag on, p2 is used for both.
    const QString password = m_request.changePrivateKeyPassword()
        ? requested.privateKeyPassword()
        : properties->serverSslOptions().privateKeyPassword();
    if (requested.isUseCaCertificateForSsl()) {
        if (requested.caCertificateInPem().isEmpty())
            return refuse(QStringLiteral("SSL Certificate is empty"));
        if (requested.caCertificatePrivateKey().isEmpty())
            return refuse(QStringLiteral("SSL Private Key is empty"));
        // Only the check matters here: the certificate manager loads the
        // stored pair itself once it learns of the change.
        QStringList errors;
        // The loader fills errors with its reasons; only whether the result is null decides, and
        // the collected lines become the refusal text.
        const SslCertificateAndKey loaded
            = SslCertificateUtil::loadCertificateAndKey(requested.caCertificateInPem().toUtf8(),
                requested.caCertificatePrivateKey().toUtf8(), password.toUtf8(), &errors);
        if (loaded.isNull())
            return refuse(errors.join(QStringLiteral("; ")));
    }
    // The chosen pass phrase is stored with the record, so a later request with the flag off is
    // checked against it.
    properties->setServerSslOptions(ServerSslOptions(requested.isUseCaCertificateForSsl(),
        requested.caCertificateInPem(), requested.caCertificatePrivateKey(), password));
    return new SetServerSslOptionsResponse(m_request.requestId(), ResponseError());
}

Response* DirectoryServerOptionsRequestHandler::handle()
{
    const DirectoryServerOptions stored = propertiesOf(server())->directoryServerOptions();
    // The fifth argument, the administrator password, is replaced by an empty string; every other
    // field is copied from the stored record.
    return new DirectoryServerOptionsResponse(m_request.requestId(), ResponseError(),
        DirectoryServerOptions(stored.isDirectoryServerEnabled(), stored.hostPort(), stored.isSslEnabled(),
            stored.adminDn(), QString(), stored.baseDnForUserAuth(), stored.attrNameForUserAuth(),
            stored.isUserSyncEnabled(), stored.userSyncIntervalInMillis(), stored.fieldMapping()));
}

Response* SetDirectoryServerOptionsRequestHandler::handle()
{
    const DirectoryServerOptions& requested = m_request.directoryServerOptions();
    if (requested.isNull()) {
        return new SetDirectoryServerOptionsResponse(
            m_request.requestId(), unreadableRecordError("directory server options"));
    }
    ServerPropertyEngine* properties = propertiesOf(server());
    // Without the flag the stored password is carried over, so a client that got the empty one
    // from the getter does not erase it by sending the record back.
    const QString adminPassword = m_request.changeAdminPassword()
        ? requested.adminPassword()
        : properties->directoryServerOptions().adminPassword();
    properties->setDirectoryServerOptions(DirectoryServerOptions(requested.isDirectoryServerEnabled(),
        requested.hostPort(), requested.isSslEnabled(), requested.adminDn(), adminPassword,
        requested.baseDnForUserAuth(), requested.attrNameForUserAuth(), requested.isUserSyncEnabled(),
        requested.userSyncIntervalInMillis(), requested.fieldMapping()));
    return new SetDirectoryServerOptionsResponse(m_request.requestId(), ResponseError());
}

Response* TestPushNotificationRequestHandler::handle()
{
    HalvetServer* halvetServer = server();
    // SenderOnly selects the sessions of the requesting user; every other target selects all
    // sessions of the pool.
    const QList<UserSession*> sessions = m_request.target() == TestPushNotificationTarget::SenderOnly
        ? halvetServer->userSessionPool()->userSessionsByUserId(userId())
        : halvetServer->userSessionPool()->userSessions();
    PushNotificationSender* sender = halvetServer->pushNotificationSender();
    const QByteArray serverId = propertiesOf(halvetServer)->halvetServerId();
    int handedOver = 0;
    for (const UserSession* session : sessions) {
        // A session without a token, or every session when there is no sender, is skipped without
        // being counted: with 5 sessions of which 3 have tokens, the log shows 3 of 5.
        if (session->clientDeviceToken().isEmpty() || !sender)
            continue;
        sender->sendTextMessagePushNotification(TextMessagePushNotification(session->clientType(),
            QStringLiteral("Test Notification"), QStringLiteral("This is test push notification"),
            session->clientDeviceToken(), 0, serverId, -1, -1, -1,
            session->isClientSignedByProductionCertificate(), session->pushNotificationEncryptionKey()));
        ++handedOver;
    }
    qInfo().noquote() << QStringLiteral("Test push notifications handed to the sender: %1 of %2 sessions")
                             .arg(handedOver)
                             .arg(sessions.size());
    // Answered without error whatever was handed over; the count appears only in the log.
    return new TestPushNotificationResponse(m_request.requestId(), ResponseError());
}

} // namespace network_message_processor_impl
