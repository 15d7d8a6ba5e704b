#pragma once

#include <QString>
#include <QUrl>

// Where the push sender reaches its three services, and how long it waits
// for them. The defaults are the production services; tests aim the
// addresses at local stand-ins. Each address is a scheme, host and optional
// port: the fixed paths are appended to it. A plain copyable value.
struct PushServiceSettings
{
    // The service that hands out the access tokens for APNs and FCM.
    QUrl pushTokenServiceUrl = QUrl(QStringLiteral("https://pushtoken.halvet.app"));
    // APNs for client builds signed by the production certificate, and for
    // development builds.
    QUrl apnsProductionUrl = QUrl(QStringLiteral("https://api.push.apple.com"));
    QUrl apnsSandboxUrl = QUrl(QStringLiteral("https://api.sandbox.push.apple.com"));
    QUrl fcmUrl = QUrl(QStringLiteral("https://fcm.googleapis.com"));
    // A request during which nothing arrives for this long is given up with
    // an error, so a service that accepts and then stays silent does not
    // keep one open request per renewal.
    int transferTimeoutMillis = 30000;
};
