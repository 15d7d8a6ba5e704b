/*
 * Sorts the reason an SMTP connection ended into a category, with a null value standing for no
 * error. The category alone decides whether SmtpSocket reconnects (isRecoverable) and what the
 * client reports (toSmtpClientError).
 */
#include "impl/SmtpSocketError.h"

#include "prime/ToStringBuilder.h"

namespace email_kit_impl {

// Any category, even a number outside the enum, gives a non-null value.
SmtpSocketError::SmtpSocketError(Category category)
    : m_isNull(false)
    , m_category(category)
{
}

SmtpSocketError SmtpSocketError::fromSocketError(QAbstractSocket::SocketError socketError)
{
    switch (socketError) {
    case QAbstractSocket::UnknownSocketError:
        // The unknown error is handled as no error, which makes it recoverable.
        return SmtpSocketError();
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::OperationError:
    case QAbstractSocket::TemporaryError:
        return SmtpSocketError(NetworkFailure);
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return SmtpSocketError(EncryptionFailure);
    default:
        // Host lookup, access, address and proxy errors among others land here and are never
        // retried.
        return SmtpSocketError(OtherFailure);
    }
}

bool SmtpSocketError::isRecoverable() const
{
    // The null value counts as recoverable, so a close without error reconnects.
    return m_isNull || m_category == NetworkFailure;
}

SmtpClientError SmtpSocketError::toSmtpClientError() const
{
    if (m_isNull) {
        return SmtpClientError::NoError;
    }
    switch (m_category) {
    case NetworkFailure:
    // Network and TLS failures both report ConnectionError, though only network failures
    // reconnect.
    case EncryptionFailure:
        return SmtpClientError::ConnectionError;
    case ServerFailure:
        return SmtpClientError::SmtpServerError;
    case AuthenticationFailure:
        return SmtpClientError::AuthError;
    default:
        return SmtpClientError::InconsistentStateError;
    }
}

QString SmtpSocketError::toString() const
{
    ToStringBuilder builder(QStringLiteral("SmtpSocketError"));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    // The null value has category 0 and so takes the default branch, which prints the number.
    switch (m_category) {
    case NetworkFailure:
        builder.add(QStringLiteral("m_category"), "NetworkFailure");
        break;
    case EncryptionFailure:
        builder.add(QStringLiteral("m_category"), "EncryptionFailure");
        break;
    case ServerFailure:
        builder.add(QStringLiteral("m_category"), "ServerFailure");
        break;
    case AuthenticationFailure:
        builder.add(QStringLiteral("m_category"), "AuthenticationFailure");
        break;
    case OtherFailure:
        builder.add(QStringLiteral("m_category"), "OtherFailure");
        break;
    default:
        builder.add(QStringLiteral("m_category"), m_category);
        break;
    }
    return builder.toString();
}

} // namespace email_kit_impl
