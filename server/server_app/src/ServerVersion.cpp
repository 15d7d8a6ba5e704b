#include "ServerVersion.h"

QString halvetServerVersion()
{
    return QStringLiteral(HALVET_SERVER_VERSION);
}
