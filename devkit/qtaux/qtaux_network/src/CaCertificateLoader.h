#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

namespace qtaux_network_impl {
class PemReader;
}

// Adds the certificate-authority bundle built into the program to the
// process's default TLS configuration, next to the system's own store, so
// that outgoing TLS connections trust what the operator installed there (a
// company proxy, a private relay, a directory server's CA) and still verify
// public peers where that store is incomplete.
class CaCertificateLoader
{
public:
    // Makes the default configuration's CA list: what it held, then the
    // system store's certificates, then the built-in bundle; duplicates are
    // dropped (the first occurrence wins, order is kept). A CA list set on
    // the configuration replaces the framework's own lookup of the system
    // store, which is why that store is read here. Call once at start-up,
    // on the main thread, before any TLS socket is built; calling again
    // leaves the same set. Changes to the system store reach the process at
    // its next start.
    static void loadExtraCaCertificates();

    // The certificates of the system's store, where OpenSSL looks for them:
    // its default bundle file and its certificate directories (the files
    // named by subject hash, as OpenSSL looks them up), or instead the file
    // SSL_CERT_FILE names and the directories SSL_CERT_DIR lists (separated
    // by ':'), OpenSSL's own overrides. Missing or unreadable places give
    // nothing; an empty list is no failure (the bundle still serves).
    static QList<QSslCertificate> createCaCertificatesFromSystemStore();

    // The certificates of the built-in bundle; an empty list (with a critical
    // line) when the bundle cannot be read or holds none.
    static QList<QSslCertificate> createCaCertificatesFromApplicationBundle();

    // The certificates of a PEM or DER bundle file; an empty list (with a
    // critical line) when the file cannot be read or holds none.
    static QList<QSslCertificate> createCaCertificatesFromBundleFile(const QString& path);

private:
    // The same, each distinct certificate decoded once per `reader`.
    static QList<QSslCertificate> createCaCertificatesFromSystemStore(qtaux_network_impl::PemReader* reader);
    static QList<QSslCertificate> createCaCertificatesFromApplicationBundle(
        qtaux_network_impl::PemReader* reader);
    static QList<QSslCertificate> createCaCertificatesFromBundleFile(
        const QString& path, qtaux_network_impl::PemReader* reader);
};
