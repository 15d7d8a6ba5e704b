/*
 * Renders a Permission as a readable sentence for logs and debug output, showing the explanation
 * only for refusals.
 */
#include "Permission.h"

#include <QDebug>

QString Permission::toString() const
{
    QString text = QStringLiteral("Permission ");
    if (m_granted) {
        text += QStringLiteral("granted");
    } else {
        text += QStringLiteral("denied");
        if (!m_explanation.isEmpty()) {
            text += QStringLiteral(": ") + m_explanation;
        }
    }
    // Keeps exactly one full stop: "Permission denied: No room." stays as it is.
    if (!text.endsWith(QLatin1Char('.'))) {
        text += QLatin1Char('.');
    }
    return text;
}

QDebug operator<<(QDebug debug, const Permission& permission)
{
    return debug << permission.toString();
}
