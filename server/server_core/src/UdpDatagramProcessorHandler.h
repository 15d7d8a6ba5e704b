#pragma once

#include <QObject>
#include <QPointer>

class EngineEvent;
class HalvetServer;
class UdpDatagramProcessor;
class UserSession;

// The main-thread side of the UDP media channel: tells the UDP processor of
// every session that is created or ends, of each session's new UDP key,
// intercom summary and voice-echo flag, and, whenever a user joins or
// leaves a room, a membership changes or a room is made with its first
// members, of the whole list of memberships.
// Built by the server before the server's own reaction to a key change, so
// the processor has a session's new key before the client is sent it. A
// child of the server; main thread only.
class UdpDatagramProcessorHandler : public QObject
{
    Q_OBJECT

public:
    // Connects to the session pool and the engine, which must exist. Without
    // a processor the changes go nowhere.
    explicit UdpDatagramProcessorHandler(HalvetServer* server);

    // Starts feeding the processor (null: stops): first the room
    // memberships, then every session that already exists with its current
    // key, intercom summary and echo flag.
    void setUdpDatagramProcessor(UdpDatagramProcessor* processor);
    // Reads every membership from the engine and hands the list over. For
    // changes made while the engine's signals were blocked, which the
    // processor would otherwise never learn of.
    void sendUserToRoomRelations();

private:
    void onUserSessionCreated(UserSession* session);
    void onUserSessionIsAboutToBeDestroyed(UserSession* session);
    void onUserSessionUserIntercomSummaryChanged(UserSession* session);
    void onUserSessionClientSettingsChanged(UserSession* session);
    void onUserSessionUdpCryptKeyChanged(UserSession* session);
    void onEngineEvent(const EngineEvent& event);

    HalvetServer* m_server;
    QPointer<UdpDatagramProcessor> m_processor;
};
