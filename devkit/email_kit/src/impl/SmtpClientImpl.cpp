#include "impl/SmtpClientImpl.h"

#include "impl/MailBackup.h"
#include "impl/MailComposer.h"
#include "impl/SmtpMailSender.h"
#include "impl/SmtpSocket.h"

#include <QDebug>
#include <QPointer>

namespace email_kit_impl {

SmtpClientImpl::SmtpClientImpl(
    const SmtpClientConfig& config, const QString& backupDirPath, int deadlineMillis, QObject* parent)
    : SmtpClient(parent)
    , m_config(config)
    , m_backupDirPath(backupDirPath)
    , m_deadlineMillis(deadlineMillis)
    , m_socket(new SmtpSocket(config, this))
{
    for (const QueuedMailMessage& restored : MailBackup::restore(backupDirPath)) {
        // The file may have been edited or damaged; what could not have been
        // queued by send is not sent from it either.
        const QString problem = MailComposer::sendingProblem(restored.mailMessage());
        if (!problem.isEmpty()) {
            qWarning() << "Dropping a message of the SMTP backup:" << problem;
            continue;
        }
        m_queue.append(Entry { restored, QDeadlineTimer(QDeadlineTimer::Forever) });
    }
    connect(m_socket, &SmtpSocket::stateChanged, this, &SmtpClientImpl::onSocketStateChanged);
    m_deadlineTimer.setSingleShot(true);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &SmtpClientImpl::onDeadlineTimeout);
}

SmtpClientImpl::~SmtpClientImpl()
{
    // The socket and the sender are children, destroyed after this body:
    // nothing of theirs may reach this half-destroyed object.
    m_socket->disconnect(this);
    if (m_sender) {
        m_sender->disconnect(this);
        delete m_sender;
        m_sender = nullptr;
    }
    MailBackup::write(m_backupDirPath, queuedMessages());
}

bool SmtpClientImpl::send(const MailMessage& mailMessage, const QString& mailTag)
{
    if (mailMessage.isNull()) {
        qWarning() << "Mail message is null";
        return false;
    }
    if (m_config.isNull()) {
        qCritical() << "SMTP config is is null";
        return false;
    }
    const QString problem = MailComposer::sendingProblem(mailMessage);
    if (!problem.isEmpty()) {
        qWarning() << "Mail message refused:" << problem;
        return false;
    }
    if (hasFailedForGood()) {
        // No connection will be made any more; say so instead of keeping the
        // message for ever.
        const SmtpClientError error = failureError();
        QMetaObject::invokeMethod(
            this, [this, mailTag, error] { emit mailMessageSendingFinished(mailTag, error); },
            Qt::QueuedConnection);
        return true;
    }
    const QDeadlineTimer deadline
        = m_deadlineMillis > 0 ? QDeadlineTimer(m_deadlineMillis) : QDeadlineTimer(QDeadlineTimer::Forever);
    m_queue.append(Entry { QueuedMailMessage(mailMessage, mailTag), deadline });
    armDeadlineTimer();
    startNextMessage();
    return true;
}

void SmtpClientImpl::startNextMessage()
{
    if (m_socket->state() != SmtpSocket::Ready || m_sender || m_queue.isEmpty()) {
        return;
    }
    m_inProgress = m_queue.takeFirst();
    m_sender = new SmtpMailSender(m_socket, m_inProgress.queued, this);
    connect(m_sender, &SmtpMailSender::stateChanged, this, &SmtpClientImpl::onSenderStateChanged);
}

void SmtpClientImpl::discardSender()
{
    if (!m_sender) {
        return;
    }
    // It may be reporting its final state right now: deleted on a later turn,
    // deaf to the socket from now on.
    m_sender->disconnect(this);
    m_socket->disconnect(m_sender);
    m_sender->deleteLater();
    m_sender = nullptr;
}

void SmtpClientImpl::onSenderStateChanged()
{
    SmtpClientError error;
    switch (m_sender->state()) {
    case SmtpMailSender::Sent:
        error = SmtpClientError::NoError;
        break;
    case SmtpMailSender::Failed:
        error = SmtpClientError::SmtpServerError;
        break;
    default:
        return;
    }
    const QString mailTag = m_inProgress.queued.mailTag();
    m_inProgress = Entry();
    discardSender();
    // A receiver may delete the client from its slot.
    const QPointer<SmtpClientImpl> self(this);
    emit mailMessageSendingFinished(mailTag, error);
    if (!self) {
        return;
    }
    armDeadlineTimer();
    startNextMessage();
}

void SmtpClientImpl::onSocketStateChanged()
{
    if (m_socket->state() == SmtpSocket::Ready) {
        startNextMessage();
        return;
    }
    if (m_sender) {
        if (m_sender->state() != SmtpMailSender::Sent) {
            m_queue.prepend(m_inProgress);
        }
        m_inProgress = Entry();
        discardSender();
    }
    const SmtpSocketError socketError = m_socket->error();
    if (socketError.isRecoverable()) {
        return;
    }
    const SmtpClientError error = socketError.toSmtpClientError();
    const QList<Entry> failed = m_queue;
    m_queue.clear();
    m_deadlineTimer.stop();
    const QPointer<SmtpClientImpl> self(this);
    for (const Entry& entry : failed) {
        emit mailMessageSendingFinished(entry.queued.mailTag(), error);
        if (!self) {
            return;
        }
    }
}

bool SmtpClientImpl::hasFailedForGood() const
{
    return m_socket->state() == SmtpSocket::Closed && !m_socket->error().isRecoverable();
}

SmtpClientError SmtpClientImpl::failureError() const
{
    const SmtpClientError error = m_socket->error().toSmtpClientError();
    return error == SmtpClientError::NoError ? SmtpClientError(SmtpClientError::ConnectionError) : error;
}

void SmtpClientImpl::armDeadlineTimer()
{
    // Entries are queued in send order with one deadline length, and an
    // interrupted message goes back to the front: the earliest deadline is
    // the one in progress, else the front one.
    const Entry* first = m_sender ? &m_inProgress : (m_queue.isEmpty() ? nullptr : &m_queue.first());
    if (!first || first->deadline.isForever()) {
        m_deadlineTimer.stop();
        return;
    }
    m_deadlineTimer.start(std::chrono::milliseconds(qMax<qint64>(0, first->deadline.remainingTime())));
}

void SmtpClientImpl::onDeadlineTimeout()
{
    const SmtpClientError error = failureError();
    QStringList expiredTags;
    const bool inProgressExpired = m_sender && m_inProgress.deadline.hasExpired();
    if (inProgressExpired) {
        expiredTags.append(m_inProgress.queued.mailTag());
        m_inProgress = Entry();
        discardSender();
    }
    while (!m_queue.isEmpty() && m_queue.first().deadline.hasExpired()) {
        expiredTags.append(m_queue.takeFirst().queued.mailTag());
    }
    if (inProgressExpired) {
        // The server is somewhere inside a transaction that will never end.
        m_socket->dropConnection();
    }
    armDeadlineTimer();
    const QPointer<SmtpClientImpl> self(this);
    for (const QString& mailTag : expiredTags) {
        qWarning() << "Mail message not sent within" << m_deadlineMillis << "ms:" << mailTag;
        emit mailMessageSendingFinished(mailTag, error);
        if (!self) {
            return;
        }
    }
}

QList<QueuedMailMessage> SmtpClientImpl::queuedMessages() const
{
    QList<QueuedMailMessage> messages;
    for (const Entry& entry : m_queue) {
        messages.append(entry.queued);
    }
    return messages;
}

} // namespace email_kit_impl
