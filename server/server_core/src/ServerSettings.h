#pragma once

#include "PushServiceSettings.h"
#include "prime/HostPort.h"

#include <QString>

// What the application hands the server from its command line. A plain
// copyable value; the server keeps its own copy and never changes it.
struct ServerSettings
{
    // The listen option; the null value when it was not given (which cannot
    // be bound).
    HostPort listenHostPort;
    // The bare "--cloud" argument was given.
    bool isCloudMode = false;
    // The storage folder's absolute path followed by "/attachments".
    QString attachmentsDirPath;
    qint32 webApiSessionTimeoutInSec = 1800;
    qint32 mobileSessionTimeoutInSec = 604800;
    // Where pushes to mobile devices go: the production services unless a
    // test aims them elsewhere. Not a command-line option.
    PushServiceSettings pushServiceSettings;

    QString toString() const;
};
