#include "enums/UserStatus.h"

bool UserStatus::isTransitionAllowed(Value newValue) const
{
    switch (newValue) {
    case Active:
        // Only a suspended account comes back; one being deleted does not.
        return m_value == Suspended;
    case Suspended:
    case DeletionInProgress:
        return m_value != newValue;
    }
    qCritical() << "Unexpected newValue:" << int(newValue);
    return false;
}
