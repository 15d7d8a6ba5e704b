/*
 * Turns an error value into its name, a sentence for people, or a QDebug text. Neither switch has
 * a default, so unlisted numbers fall through to the fallback after it.
 */
#include "SmtpClientError.h"

QString SmtpClientError::name() const
{
    switch (m_value) {
    case NoError:
        return QStringLiteral("NoError");
    case ConnectionError:
        return QStringLiteral("ConnectionError");
    case AuthError:
        return QStringLiteral("AuthError");
    case SmtpServerError:
        return QStringLiteral("SmtpServerError");
    case InconsistentStateError:
        return QStringLiteral("InconsistentStateError");
    }
    // Reached only for a number outside the enum: 9 gives "Unknown(9)" plus one critical line.
    qCritical() << "Unexpected SmtpClientError::m_value:" << m_value;
    return QStringLiteral("Unknown(%1)").arg(m_value);
}

QString SmtpClientError::description() const
{
    switch (m_value) {
    case NoError:
        return QString();
    case ConnectionError:
        return QStringLiteral("Connection to SMTP server failed");
    case AuthError:
        return QStringLiteral("Authentication to SMTP server failed");
    case SmtpServerError:
        return QStringLiteral("SMTP server internal error occurred");
    case InconsistentStateError:
        return QStringLiteral("Inconsistent state error");
    }
    return QStringLiteral("Unhandled case: %1").arg(m_value);
}

QDebug operator<<(QDebug debug, SmtpClientError error)
{
    // The saver restores the stream's spacing and quoting on return, so nospace and noquote affect
    // only this output.
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "SmtpClientError::" << error.name();
    return debug;
}
