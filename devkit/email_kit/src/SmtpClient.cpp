/*
 * Both factories build the same SmtpClientImpl behind the abstract SmtpClient; they differ only in
 * the backup path and the third argument.
 */
#include "SmtpClient.h"

#include "impl/SmtpClientImpl.h"

SmtpClient::SmtpClient(QObject* parent)
    : QObject(parent)
{
}

SmtpClient* SmtpClient::create(const SmtpClientConfig& config, const QString& backupDirPath, QObject* parent)
{
    return new email_kit_impl::SmtpClientImpl(config, backupDirPath, 0, parent);
}

SmtpClient* SmtpClient::createForOneMessage(
    const SmtpClientConfig& config, QObject* parent, int deadlineMillis)
{
    // qMax raises 0 or -5 to 1, so this factory never passes the 0 that create passes.
    return new email_kit_impl::SmtpClientImpl(config, QString(), qMax(deadlineMillis, 1), parent);
}
