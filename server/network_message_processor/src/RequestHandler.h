#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>

class HalvetServer;
class TcpConnection;
class UserSession;

namespace client_server_protocol {
class Response;
}

// The base of every request handler: one object per request, created by a
// registry for that request, started once, answering at most once through
// responseCreated and deleting itself afterwards. It keeps the connection
// and the session it serves as ids and looks them up whenever it needs them,
// so either may be gone by then. Main thread only.
class RequestHandler : public QObject
{
    Q_OBJECT

public:
    // Empty ids, user id -1, no server; the registries call init next.
    RequestHandler();
    ~RequestHandler() override;

    void init(qint64 userId, HalvetServer* server, const QByteArray& tcpConnectionId,
        const QByteArray& userSessionId);

    // Runs the handler: emits handle()'s response when there is one, then
    // schedules the handler's deletion. Asynchronous handlers replace it and
    // end with finalize.
    virtual void start();
    // Builds the response, owned by the caller; null answers nothing.
    virtual client_server_protocol::Response* handle();

    // The connection the request came on; null for the Web API (empty id)
    // and once the connection is gone.
    TcpConnection* tcpConnection() const;
    // The session the request came with; null for login-free requests and
    // once the session has ended.
    UserSession* userSession() const;
    HalvetServer* server() const { return m_server; }
    // -1 for login-free requests.
    qint64 userId() const { return m_userId; }
    const QByteArray& tcpConnectionId() const { return m_tcpConnectionId; }
    const QByteArray& userSessionId() const { return m_userSessionId; }
    // The client's address: the one set for a request that came without a
    // connection (the Web API), else the connection's; null when neither.
    QHostAddress peerAddress() const;
    void setPeerAddress(const QHostAddress& address) { m_peerAddress = address; }
    // What waits for the answer: the object set for a request that came
    // without a connection (the Web API's request), else the connection;
    // null once it has gone, or when there never was one.
    QObject* requester() const;
    // Whether what waited for the answer has gone: the object set, or the
    // connection the request came on.
    bool isRequesterGone() const;
    void setRequester(QObject* requester);

signals:
    // Hands over a new response; the receiver owns it from then on.
    void responseCreated(client_server_protocol::Response* response);

protected:
    // Refuses a request whose response type carries no error: sends the
    // connection (if any) a ServerErrorEvent with the explanation and logs
    // it as a warning. The handler then answers no response.
    void refuseWithServerErrorEvent(const QString& explanation) const;

protected slots:
    // Emits the response and schedules the handler's deletion. A second call
    // is refused with a critical line and its response freed: a handler
    // answers once.
    void finalize(client_server_protocol::Response* response);

private:
    // Emits, or frees the response when nobody receives it any more.
    void emitResponse(client_server_protocol::Response* response);

    QByteArray m_tcpConnectionId;
    QByteArray m_userSessionId;
    qint64 m_userId = -1;
    HalvetServer* m_server = nullptr;
    QHostAddress m_peerAddress;
    QPointer<QObject> m_requester;
    bool m_hasRequester = false;
    bool m_isFinalized = false;
};
