/*
 * Drives one message through an SMTP transaction as a state machine. setState performs each
 * Sending state by writing its command and moving straight to the matching Waiting state.
 * onNewSmtpLine, through expectReply, turns the final line of each reply into the next Sending
 * state or into Failed. m_recipientIndex counts the RCPT TO commands already written, and that
 * count decides whether another RCPT TO or DATA comes next.
 */
#include "impl/SmtpMailSender.h"

#include "impl/MailComposer.h"
#include "impl/SmtpSocket.h"

#include <QDateTime>
#include <QDebug>

namespace email_kit_impl {

SmtpMailSender::SmtpMailSender(
    SmtpSocket* socket, const QueuedMailMessage& queuedMailMessage, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_queuedMailMessage(queuedMailMessage)
{
    connect(socket, &SmtpSocket::newSmtpLine, this, &SmtpMailSender::onNewSmtpLine);
    // m_state starts at Idle, so this call is not skipped; MAIL FROM is written before any
    // receiver can be connected to stateChanged.
    setState(SendingMailFrom);
}

void SmtpMailSender::onNewSmtpLine(const SmtpLine& line)
{
    // Continuation lines of a multi-line reply are ignored, and only the final line's code
    // decides.
    if (!line.isLast()) {
        return;
    }
    switch (m_state) {
    case WaitingForMailFromReply:
        expectReply(line, 250, SendingRcptTo, "SMTP Server MAIL FROM command failed, code: ");
        break;
    case WaitingForRcptToReply:
        // The index has already been advanced past the recipient just sent. With two recipients,
        // the first reply sees 1 < 2 and sends another RCPT TO, and the second sees 2 and moves to
        // DATA.
        expectReply(line, 250,
            m_recipientIndex < m_queuedMailMessage.mailMessage().recipients().size() ? SendingRcptTo
                                                                                     : SendingData,
            "SMTP Server RECEIPT TO command failed, code: ");
        break;
    case WaitingForDataReply:
        expectReply(line, 354, SendingContent, "SMTP Server DATA command failed, code: ");
        break;
    case WaitingForContentReply:
        expectReply(line, 250, Sent, "SMTP Server CONTENT sending failed, code: ");
        break;
    // Replies arriving in Idle, Sent or Failed change nothing.
    default:
        break;
    }
}

void SmtpMailSender::expectReply(const SmtpLine& line, int expectedCode, State next, const char* failureText)
{
    if (line.code() == expectedCode) {
        setState(next);
    } else {
        qInfo() << failureText << line.code();
        setState(Failed);
    }
}

void SmtpMailSender::setState(State state)
{
    // This guard skips a repeated state and avoids a second stateChanged for it.
    if (state == m_state) {
        return;
    }
    m_state = state;
    const MailMessage& message = m_queuedMailMessage.mailMessage();
    switch (state) {
    case SendingMailFrom:
        m_socket->write(
            QStringLiteral("MAIL FROM: <%1>\r\n").arg(message.sender().emailAddress()).toLatin1());
        setState(WaitingForMailFromReply);
        break;
    case SendingRcptTo:
        m_socket->write(QStringLiteral("RCPT TO: <%1>\r\n")
                            .arg(message.recipients().value(m_recipientIndex).emailAddress())
                            .toLatin1());
        // The index is advanced only after writing, so it counts the commands already sent.
        ++m_recipientIndex;
        setState(WaitingForRcptToReply);
        break;
    case SendingData:
        m_socket->write(QByteArrayLiteral("DATA\r\n"));
        setState(WaitingForDataReply);
        break;
    case SendingContent:
        // The content is composed only now, so the Date header holds the sending time and every
        // message gets a new boundary.
        m_socket->write(MailComposer::composeContent(
            message, MailComposer::dateText(QDateTime::currentDateTime()), MailComposer::newBoundary()));
        setState(WaitingForContentReply);
        break;
    case Sent:
    case Failed:
        break;
    default:
        // The waiting states send nothing and announce nothing.
        return;
    }
    // When this is emitted for a sending step, m_state already holds the matching Waiting state.
    emit stateChanged();
}

} // namespace email_kit_impl
