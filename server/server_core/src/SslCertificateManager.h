#pragma once

#include "SslCertificateAndKey.h"

#include <QObject>

#include <memory>

class Engine;
class TlsServerContext;

// Chooses the certificate and private key of the TLS listener: the
// administrator's own pair from the ServerSslOptions property when it is
// switched on and loads, otherwise a self-signed pair made once and kept in
// the SelfSignedSslCertificateOptions property. A pair loads only when the
// TLS library takes it for a server (a key it deems too small, say, is
// refused with its reason): the pair in use always comes with its TLS
// context. Tells the server through changed() when the pair in use is
// replaced, so it restarts its listeners. Main thread only.
class SslCertificateManager : public QObject
{
    Q_OBJECT

public:
    // Watches ServerSslOptions and chooses the first pair at once, so a
    // constructed manager always has one. Ends the process with exit code 1
    // when no usable self-signed pair can be made. A self-signed pair made here
    // names "localhost", the machine's host name, the loopback addresses and
    // `listenHost` (the listen option's host) unless that is every address;
    // a stored one is kept as it is, whatever names it has.
    SslCertificateManager(Engine* engine, const QString& listenHost, QObject* parent);
    SslCertificateManager(Engine* engine, QObject* parent)
        : SslCertificateManager(engine, QString(), parent)
    {
    }

    const QSslCertificate& certificate() const { return m_currentCertificate.certificate(); }
    const QSslKey& privateKey() const { return m_currentCertificate.key(); }
    const SslCertificateAndKey& currentCertificate() const { return m_currentCertificate; }
    // The TLS side of the pair in use, shared by the sessions made from it;
    // never null.
    const std::shared_ptr<TlsServerContext>& tlsContext() const { return m_tlsContext; }

    // Chooses the pair anew; emits changed() when it differs from the one in
    // use.
    void refreshSslCertificate();
    // The stored self-signed pair, or a new one (stored) when none is stored
    // or the stored one does not parse or load.
    SslCertificateAndKey getOrCreateSelfSignedSslCertificate();
    // Makes and stores a new self-signed pair. Ends the process with exit
    // code 1 when it cannot be made or does not load.
    SslCertificateAndKey recreateSelfSignedSslCertificate();

signals:
    void changed();

private:
    // Makes the pair and its context current; emits changed() when the pair
    // differs from the one in use.
    void use(const SslCertificateAndKey& pair, std::shared_ptr<TlsServerContext> context);

    Engine* m_engine;
    QString m_listenHost;
    SslCertificateAndKey m_currentCertificate;
    std::shared_ptr<TlsServerContext> m_tlsContext;
    // The context of the pair the last getOrCreateSelfSignedSslCertificate
    // returned.
    std::shared_ptr<TlsServerContext> m_selfSignedContext;
};
