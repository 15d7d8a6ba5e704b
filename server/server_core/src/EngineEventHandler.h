#pragma once

#include <QObject>

class DataSyncRequiredEventSender;
class EngineEvent;
class HalvetServer;
class ServerPropertyChangedEngineEventHandler;
class TextMessage;
class UserCreatedEngineEvent;
class UserDeletedEngineEvent;
class UserSession;
class UserUpdatedEngineEvent;
class AttachmentUpdatedEngineEvent;
class AttachmentDeletedEngineEvent;

// Turns every change of the domain into what the connected clients must
// learn of it: content events to the connections of the room or audience
// concerned at once, data-sync notices through DataSyncRequiredEventSender,
// push notifications of new messages to the other members' mobile sessions,
// and server-property changes through ServerPropertyChangedEngineEventHandler.
// It runs inside the engine's emission, so the events of a request reach the
// sender's connection before the request's response. Users who may no
// longer sign in (renamed, new password, no longer active, deleted) lose
// their sessions. Main thread only; a child of the server.
class EngineEventHandler : public QObject
{
    Q_OBJECT

public:
    // Sessions of a user who may no longer sign in end this long after the
    // change, so the answers already queued still leave.
    static constexpr int SessionEndDelayMillis = 1000;

    // Builds both companions as children and listens to the server's engine.
    explicit EngineEventHandler(HalvetServer* server);
    ~EngineEventHandler() override;

    DataSyncRequiredEventSender* dataSyncRequiredEventSender() const { return m_dataSyncRequiredEventSender; }

    // Whether the session should get a push of the message: it has a device
    // token, its user is not the author, is a member of the message's room
    // (a missing membership is logged at critical level) and has not muted
    // it.
    bool isEligibleForTextMessagePushNotification(
        const UserSession* session, const TextMessage& textMessage) const;

public slots:
    void onEngineEvent(const EngineEvent& event);

private:
    void handle(const UserCreatedEngineEvent& event);
    void handle(const UserUpdatedEngineEvent& event);
    void handle(const UserDeletedEngineEvent& event);
    void handleUserPictureEvent(qint64 userId);
    void handle(const TextMessage& createdTextMessage);
    void handle(const AttachmentUpdatedEngineEvent& event);
    void handle(const AttachmentDeletedEngineEvent& event);

    HalvetServer* m_server;
    DataSyncRequiredEventSender* m_dataSyncRequiredEventSender;
    ServerPropertyChangedEngineEventHandler* m_serverPropertyChangedEngineEventHandler;
};
