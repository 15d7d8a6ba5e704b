#include "UdpDatagramProcessorHandler.h"

#include "Engine.h"
#include "EngineEvent.h"
#include "HalvetServer.h"
#include "UdpDatagramProcessor.h"
#include "UserSession.h"
#include "UserSessionPool.h"
#include "UserToRoomRelationEngine.h"

UdpDatagramProcessorHandler::UdpDatagramProcessorHandler(HalvetServer* server)
    : QObject(server)
    , m_server(server)
{
    UserSessionPool* pool = server->userSessionPool();
    connect(
        pool, &UserSessionPool::userSessionCreated, this, &UdpDatagramProcessorHandler::onUserSessionCreated);
    connect(pool, &UserSessionPool::userSessionIsAboutToBeDestroyed, this,
        &UdpDatagramProcessorHandler::onUserSessionIsAboutToBeDestroyed);
    connect(pool, &UserSessionPool::userSessionUserIntercomSummaryChanged, this,
        &UdpDatagramProcessorHandler::onUserSessionUserIntercomSummaryChanged);
    connect(pool, &UserSessionPool::userSessionClientSettingsChanged, this,
        &UdpDatagramProcessorHandler::onUserSessionClientSettingsChanged);
    connect(pool, &UserSessionPool::userSessionUdpCryptKeyChanged, this,
        &UdpDatagramProcessorHandler::onUserSessionUdpCryptKeyChanged);
    connect(server->engine(), &Engine::engineEvent, this, &UdpDatagramProcessorHandler::onEngineEvent);
}

void UdpDatagramProcessorHandler::setUdpDatagramProcessor(UdpDatagramProcessor* processor)
{
    m_processor = processor;
    if (!m_processor)
        return;
    sendUserToRoomRelations();
    for (UserSession* session : m_server->userSessionPool()->userSessions()) {
        onUserSessionCreated(session);
        if (!session->udpCryptKey().isEmpty())
            onUserSessionUdpCryptKeyChanged(session);
        onUserSessionUserIntercomSummaryChanged(session);
        onUserSessionClientSettingsChanged(session);
    }
}

void UdpDatagramProcessorHandler::onUserSessionCreated(UserSession* session)
{
    if (m_processor)
        m_processor->createUdpConnection(
            session->userId(), session->userSessionId(), session->userSessionIdHash());
}

void UdpDatagramProcessorHandler::onUserSessionIsAboutToBeDestroyed(UserSession* session)
{
    if (m_processor)
        m_processor->deleteUdpConnectionByUserSessionId(session->userSessionId());
}

void UdpDatagramProcessorHandler::onUserSessionUserIntercomSummaryChanged(UserSession* session)
{
    if (m_processor)
        m_processor->setUserIntercomSummary(session->userSessionId(), session->userIntercomSummary());
}

void UdpDatagramProcessorHandler::onUserSessionClientSettingsChanged(UserSession* session)
{
    if (m_processor)
        m_processor->setVoiceEchoEnabled(
            session->userSessionId(), session->userSessionSettings().isVoiceEchoEnabled());
}

void UdpDatagramProcessorHandler::onUserSessionUdpCryptKeyChanged(UserSession* session)
{
    if (m_processor)
        m_processor->setUdpCryptKey(session->userSessionId(), session->udpCryptKey());
}

void UdpDatagramProcessorHandler::onEngineEvent(const EngineEvent& event)
{
    switch (event.type()) {
    // A new room brings its first members without a membership event of
    // their own.
    case EngineEvent::RoomCreated:
    case EngineEvent::UserToRoomRelationCreated:
    case EngineEvent::UserToRoomRelationUpdated:
    case EngineEvent::UserToRoomRelationDeleted:
        sendUserToRoomRelations();
        break;
    default:
        break;
    }
}

void UdpDatagramProcessorHandler::sendUserToRoomRelations()
{
    if (m_processor) {
        m_processor->setUserToRoomRelations(
            m_server->engine()->userToRoomRelationEngine()->allUserToRoomRelations().userToRoomRelations());
    }
}
