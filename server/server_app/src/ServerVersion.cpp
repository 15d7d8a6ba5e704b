#include "ServerVersion.h"

Version halvetServerVersion()
{
    return Version(2, 6, 1, 25102514);
}

QString halvetServerVersionText()
{
    return halvetServerVersion().toString();
}
