#pragma once

#include "MailMessage.h"
#include "SmtpClientConfig.h"
#include "SmtpClientError.h"

#include <QObject>
#include <QString>

// Sends e-mail through one SMTP server. The client keeps one connection,
// sets up its session by itself (STARTTLS or SMTPS, AUTH PLAIN or LOGIN),
// reconnects 5 s after a loss that may pass, and sends queued messages one
// at a time, in order. Each accepted message is answered by exactly one
// mailMessageSendingFinished carrying its tag, unless the client is
// destroyed first. Lives on one thread; all work runs in its event loop.
class SmtpClient : public QObject
{
    Q_OBJECT

public:
    // The deadline of createForOneMessage when none is given.
    static constexpr int DefaultOneMessageDeadlineMillis = 60000;

    // A client that keeps trying: messages wait through any number of
    // reconnections after losses that may pass. With a non-empty
    // backupDirPath, messages still queued at destruction are written to
    // backupDirPath + ".mail.backup" (no separator is added: end the folder
    // path with "/" to put the file inside it) and the next client created
    // with the same path sends them, with empty tags. The first connection
    // attempt happens on the next turn of the event loop. Owned by parent.
    static SmtpClient* create(const SmtpClientConfig& config, const QString& backupDirPath, QObject* parent);

    // A client for a request that waits for its answer: like create without
    // a backup, but every message is reported at most deadlineMillis after
    // its send, with the connection's error (ConnectionError when there is
    // none) if it is not through by then. A message cut off while in
    // progress drops the connection, as the session is then in an unknown
    // state.
    static SmtpClient* createForOneMessage(const SmtpClientConfig& config, QObject* parent,
        int deadlineMillis = DefaultOneMessageDeadlineMillis);

    virtual SmtpClientConfig config() const = 0;
    virtual QString backupDirPath() const = 0;

    // Queues a message. Returns false, with a log line and no signal, for a
    // null message, a null configuration, a message without recipients, a
    // message whose addresses hold control characters, "<" or ">", and one
    // whose attachment content types hold control characters (either would
    // inject SMTP commands or headers).
    // Returns true otherwise; once the connection has failed for good, the
    // message is reported with that failure on the next turn of the event
    // loop.
    virtual bool send(const MailMessage& mailMessage, const QString& mailTag) = 0;

signals:
    void mailMessageSendingFinished(QString mailTag, SmtpClientError error);

protected:
    explicit SmtpClient(QObject* parent);
};
