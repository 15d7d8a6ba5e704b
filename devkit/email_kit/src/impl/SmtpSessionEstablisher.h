#pragma once

#include "impl/SmtpLine.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

namespace email_kit_impl {

class SmtpSocket;

// Turns a fresh connection of an SmtpSocket into an authenticated session:
// greeting, EHLO, STARTTLS when the configuration requires encryption on a
// plain connection, then AUTH PLAIN (when offered) or AUTH LOGIN. Lives for
// one connection; reports its outcome through its state (11 ready, 12 to 14
// failed). No step has a time limit of its own.
class SmtpSessionEstablisher : public QObject
{
    Q_OBJECT

public:
    enum State : qint32
    {
        WaitingForGreeting = 0,
        SendingEhlo = 1,
        WaitingForEhloReply = 2,
        SendingStartTls = 3,
        WaitingForStartTlsReply = 4,
        SendingAuthPlain = 5,
        SendingAuthLogin = 6,
        WaitingForAuthLoginPrompt = 7,
        SendingAuthLoginUserName = 8,
        SendingAuthLoginPassword = 9,
        WaitingForAuthResult = 10,
        SessionReady = 11,
        AuthFailed = 12,
        EncryptionUnavailable = 13,
        ProtocolFailed = 14,
    };

    // Logs the start and, for Smtps, starts TLS at once. The socket must be
    // Connected and outlive the establisher.
    explicit SmtpSessionEstablisher(SmtpSocket* socket);

    State state() const { return m_state; }

    // The AUTH PLAIN token: base64 of NUL, user name, NUL, password (UTF-8).
    static QByteArray authPlainToken(const QString& userName, const QString& password);

signals:
    // After every state change that sends something, and on reaching 11 to
    // 14.
    void stateChanged();

public slots:
    void onNewSmtpLine(const email_kit_impl::SmtpLine& line);
    void setState(email_kit_impl::SmtpSessionEstablisher::State state);

private:
    void onEhloReply(const SmtpLine& line);
    void onStartTlsReply(const SmtpLine& line);
    void onAuthLoginPrompt(const SmtpLine& line);
    void startEncryptionAfterStartTls();
    void writeCommand(const QByteArray& command);

    SmtpSocket* m_socket;
    State m_state = WaitingForGreeting;
    QMap<QString, QString> m_extensions;
};

} // namespace email_kit_impl
