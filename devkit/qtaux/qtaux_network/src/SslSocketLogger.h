#pragma once

#include <QList>
#include <QObject>
#include <QSslError>

#include <QSslPreSharedKeyAuthenticator>

// Writes the TLS diagnostics of one socket to the log at debug level. Made a
// child of the TLS socket it watches, so it dies with it. It never ignores an
// error: the framework still aborts a handshake that has errors.
class SslSocketLogger : public QObject
{
    Q_OBJECT
public:
    // `socket` must be a QSslSocket; the logger becomes its child and listens
    // to its error signals at once. Anything else gets a critical line and no
    // connections.
    explicit SslSocketLogger(QObject* socket);

private slots:
    void onPeerVerifyError(const QSslError& error);
    void onSslErrors(const QList<QSslError>& errors);
    void onPreSharedKeyAuthenticationRequired(QSslPreSharedKeyAuthenticator* authenticator);
};
