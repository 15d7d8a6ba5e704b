#pragma once

#include "QueuedMailMessage.h"
#include "SmtpClient.h"

#include <QDeadlineTimer>
#include <QList>
#include <QTimer>

namespace email_kit_impl {

class SmtpMailSender;
class SmtpSocket;

class SmtpClientImpl : public SmtpClient
{
    Q_OBJECT

public:
    // deadlineMillis 0: messages wait as long as it takes.
    SmtpClientImpl(
        const SmtpClientConfig& config, const QString& backupDirPath, int deadlineMillis, QObject* parent);
    // Writes the queue (not the message in progress) to the backup file.
    ~SmtpClientImpl() override;

    SmtpClientConfig config() const override { return m_config; }
    QString backupDirPath() const override { return m_backupDirPath; }
    bool send(const MailMessage& mailMessage, const QString& mailTag) override;

private slots:
    void onSocketStateChanged();
    void onSenderStateChanged();
    void onDeadlineTimeout();

private:
    // A queue entry and the time by which it must be reported (a deadline
    // that never expires for a client without one).
    struct Entry
    {
        QueuedMailMessage queued;
        QDeadlineTimer deadline;
    };

    void startNextMessage();
    void discardSender();
    bool hasFailedForGood() const;
    SmtpClientError failureError() const;
    void armDeadlineTimer();
    QList<QueuedMailMessage> queuedMessages() const;

    SmtpClientConfig m_config;
    QString m_backupDirPath;
    int m_deadlineMillis;
    QList<Entry> m_queue;
    Entry m_inProgress;
    SmtpSocket* m_socket;
    SmtpMailSender* m_sender = nullptr;
    QTimer m_deadlineTimer;
};

} // namespace email_kit_impl
