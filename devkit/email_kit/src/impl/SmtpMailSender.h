#pragma once

#include "QueuedMailMessage.h"
#include "impl/SmtpLine.h"

#include <QObject>

namespace email_kit_impl {

class SmtpSocket;

// Sends one message over a Ready SmtpSocket: MAIL FROM, RCPT TO for each
// recipient, DATA and the composed content, each after the previous reply,
// and ends in Sent or Failed. A refused step fails the whole message and
// nothing more is sent (no RSET: the session stays usable). The owner
// destroys the sender after its final state.
class SmtpMailSender : public QObject
{
    Q_OBJECT

public:
    enum State : qint32
    {
        Idle = 0,
        SendingMailFrom = 1,
        WaitingForMailFromReply = 2,
        SendingRcptTo = 3,
        WaitingForRcptToReply = 4,
        SendingData = 5,
        WaitingForDataReply = 6,
        SendingContent = 7,
        WaitingForContentReply = 8,
        Sent = 9,
        Failed = 10,
    };

    // Writes MAIL FROM at once. The message must have a recipient (the
    // client checks before queueing). The socket must outlive the sender.
    SmtpMailSender(SmtpSocket* socket, const QueuedMailMessage& queuedMailMessage, QObject* parent);

    State state() const { return m_state; }
    const QueuedMailMessage& queuedMailMessage() const { return m_queuedMailMessage; }

signals:
    // After the sending steps and on reaching Sent or Failed.
    void stateChanged();

public slots:
    void onNewSmtpLine(const email_kit_impl::SmtpLine& line);
    void setState(email_kit_impl::SmtpMailSender::State state);

private:
    void expectReply(const SmtpLine& line, int expectedCode, State next, const char* failureText);

    SmtpSocket* m_socket;
    State m_state = Idle;
    QueuedMailMessage m_queuedMailMessage;
    qint32 m_recipientIndex = 0;
};

} // namespace email_kit_impl
