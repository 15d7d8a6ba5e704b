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
                                                      const QByteArray& keyPem,
                                                      const QByteArray& passPhrase,
                                                      QStringList* errors);

    // A new self-signed certificate (X.509 version 1, serial 1, empty subject
    // and issuer, valid from now for 1095 days, signed with SHA-384) over a
    // fresh 4096-bit RSA key. Takes seconds: call it at start-up or from the
    // certificate manager, never on a path that runs per connection.
    static SslCertificateAndKey createSelfSignedCertificate(QStringList* errors);
};
