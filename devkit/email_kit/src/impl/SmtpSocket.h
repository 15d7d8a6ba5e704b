#pragma once

#include "SmtpClientConfig.h"
#include "impl/SmtpLine.h"
#include "impl/SmtpSocketError.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslError>

class QSslSocket;

namespace email_kit_impl {

class SmtpLineReader;
class SmtpSessionEstablisher;

// The one SMTP connection of a client: connects as soon as it exists, sets
// up the session on every fresh connection, is Ready once authenticated,
// and after a loss that may pass (no error, or a network failure) connects
// again 5000 ms later. Any other failure leaves it Closed for good. Every
// reply line of the current connection is forwarded as newSmtpLine.
class SmtpSocket : public QObject
{
    Q_OBJECT

public:
    enum State : qint32
    {
        Closed = 0,
        Connecting = 1,
        Connected = 2,
        Ready = 3,
    };

    static constexpr int ReconnectDelayMillis = 5000;

    SmtpSocket(const SmtpClientConfig& config, QObject* parent);
    // Closes as setState(Closed) does: a Ready session ends with "QUIT".
    ~SmtpSocket() override;

    State state() const { return m_state; }
    const SmtpClientConfig& config() const { return m_config; }
    // Why the last connection ended; null since the last attempt began, or
    // when it ended without an error.
    SmtpSocketError error() const { return m_error; }
    // The current connection's TLS-capable socket, or nullptr. The session
    // set-up writes to it directly and starts encryption on it.
    QSslSocket* sslSocket() const { return m_sslSocket; }

    // Writes bytes in state Ready only; does nothing otherwise.
    void write(const QByteArray& bytes);

    // Ends the current connection without an error (no "QUIT": whatever was
    // in progress is abandoned); the socket connects again later.
    void dropConnection();

signals:
    void stateChanged();
    void newSmtpLine(email_kit_impl::SmtpLine line);

public slots:
    void reconnect();
    void onSocketStateChanged(QAbstractSocket::SocketState socketState);
    void onSmtpSessionEstablisherStateChanged();
    void onSocketErrorOccured(QAbstractSocket::SocketError socketError);
    void onSocketSslErrorsOccured(const QList<QSslError>& errors);

private slots:
    void onLineOverflow();
    void onSocketUnconnected();

private:
    void setState(State state);
    void openConnection();
    void closeConnection(State previousState);
    void discardSessionEstablisher();

    SmtpClientConfig m_config;
    State m_state = Closed;
    QSslSocket* m_sslSocket = nullptr;
    SmtpLineReader* m_lineReader = nullptr;
    SmtpSessionEstablisher* m_sessionEstablisher = nullptr;
    SmtpSocketError m_error;
    // Cleared while dropConnection closes: an abandoned session gets no QUIT.
    bool m_quitOnClose = true;
};

} // namespace email_kit_impl
