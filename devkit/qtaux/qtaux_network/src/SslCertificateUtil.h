#pragma once

#include "SslCertificateAndKey.h"

#include <QByteArray>
#include <QStringList>

// Turns OpenSSL material into the framework's certificate and key objects.
// Every operation returns the null SslCertificateAndKey on failure; `errors`
// may be null, and when given it is cleared first and receives the reasons
// (OpenSSL's error lines and our own), one per line. Nothing is logged here:
// the caller decides how to report. Main thread only.
class SslCertificateUtil
{
public:
    // Reads a PEM certificate and a PEM private key. An encrypted key is
    // decrypted with `passPhrase`; with an empty pass phrase an encrypted key
    // fails (there is no terminal prompt). The pair is refused when the key
    // does not belong to the certificate, or when the framework cannot
    // represent the key type.
    static SslCertificateAndKey loadCertificateAndKey(const QByteArray& certificatePem,
        const QByteArray& keyPem, const QByteArray& passPhrase, QStringList* errors);

    // A new self-signed certificate (serial 1, subject and issuer the one
    // common name selfSignedCommonName(), valid from now for 1095 days,
    // signed with SHA-384) over a fresh 4096-bit RSA key, for the names a
    // client may reach the server by: X.509 version 3 with one extension, a
    // critical subjectAltName holding an IP entry for each name that reads
    // as an IP address and a DNS entry (in ASCII form) for each other; empty
    // names and repeats are left out, and without any names it is the bare
    // version 1 form. Takes seconds: call it at start-up or from the
    // certificate manager, never on a path that runs per connection.
    static SslCertificateAndKey createSelfSignedCertificate(const QStringList& names, QStringList* errors);
    // The same for selfSignedCertificateNames() of no listen host.
    static SslCertificateAndKey createSelfSignedCertificate(QStringList* errors);

    // The common name of a self-signed certificate: the machine's host name
    // in lower-case ASCII form, or "localhost" when it has none that fits
    // (empty, or longer than the 64 characters a common name may have).
    static QByteArray selfSignedCommonName();

    // The names a server's self-signed certificate is made for: "localhost",
    // the machine's host name, 127.0.0.1 and ::1, then `listenHost` (an
    // address literal, in brackets or not) unless it is empty or stands for
    // every address (0.0.0.0, ::), which no client connects to by that name.
    static QStringList selfSignedCertificateNames(const QString& listenHost = QString());
};
