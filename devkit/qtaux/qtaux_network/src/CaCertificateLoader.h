#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

// Adds the certificate-authority bundle built into the program to the
// process's default TLS configuration, so that outgoing TLS connections can
// verify their peers even where the host's own store is incomplete.
class CaCertificateLoader
{
public:
    // Appends the built-in bundle to the default configuration's CA list,
    // drops duplicates (the first occurrence wins, order is kept) and makes
    // the result the new default. Call once at start-up, on the main thread,
    // before any TLS socket is built; calling again leaves the same set.
    static void loadExtraCaCertificates();

    // The certificates of the built-in bundle; an empty list (with a critical
    // line) when the bundle cannot be read or holds none.
    static QList<QSslCertificate> createCaCertificatesFromApplicationBundle();

    // The certificates of a PEM or DER bundle file; an empty list (with a
    // critical line) when the file cannot be read or holds none.
    static QList<QSslCertificate> createCaCertificatesFromBundleFile(const QString& path);
};
