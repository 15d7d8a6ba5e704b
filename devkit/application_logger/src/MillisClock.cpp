#include "MillisClock.h"

#include <QDateTime>

qint64 utcMillis()
{
    return QDateTime::currentMSecsSinceEpoch();
}
