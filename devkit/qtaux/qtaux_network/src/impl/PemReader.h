#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>

namespace qtaux_network_impl {

// Reads the certificates of PEM text, decoding each distinct one once:
// decoding costs far more than finding its text again, and at start-up most
// certificates come three times (the system store's bundle file, its
// directory and the built-in bundle). Gives what the framework's own PEM
// reading gives for the same text. One reader per loading; one thread.
class PemReader
{
public:
    // The "CERTIFICATE" blocks of `bytes` in order, each decoded; blocks that
    // do not decode are left out, text around them is ignored.
    QList<QSslCertificate> read(const QByteArray& bytes);

    // A bundle may hold PEM text or one DER certificate: both readings, the
    // PEM ones first.
    QList<QSslCertificate> readBundle(const QByteArray& bytes);

private:
    // Decoded certificates (null for a block that does not decode) by their
    // base64 text without white space.
    QHash<QByteArray, QSslCertificate> m_decoded;
};

} // namespace qtaux_network_impl
