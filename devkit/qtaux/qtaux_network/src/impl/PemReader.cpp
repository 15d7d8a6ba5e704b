/*
 * Scans the text for BEGIN and END CERTIFICATE markers and, for each block, strips white space
 * from its body to get a key into this reader's cache. Only bodies not seen before are decoded,
 * through the framework's PEM parser. A block with no END marker after it ends the scan. A body
 * that fails to decode is cached as a null certificate and skipped each time it comes again.
 */
#include "impl/PemReader.h"

namespace qtaux_network_impl {

QList<QSslCertificate> PemReader::read(const QByteArray& bytes)
{
    static const QByteArray begin = QByteArrayLiteral("-----BEGIN CERTIFICATE-----");
    static const QByteArray end = QByteArrayLiteral("-----END CERTIFICATE-----");
    QList<QSslCertificate> certificates;
    qsizetype from = bytes.indexOf(begin);
    while (from >= 0) {
        const qsizetype bodyStart = from + begin.size();
        const qsizetype stop = bytes.indexOf(end, bodyStart);
        if (stop < 0) {
            break;
        }
        const qsizetype blockEnd = stop + end.size();
        // The same certificate wrapped or ended differently is the same text
        // without white space.
        QByteArray body = bytes.mid(bodyStart, stop - bodyStart);
        body.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
        auto known = m_decoded.constFind(body);
        if (known == m_decoded.constEnd()) {
            const QList<QSslCertificate> decoded
                = QSslCertificate::fromData(bytes.mid(from, blockEnd - from), QSsl::Pem);
            // value(0) gives a null certificate when fromData yields nothing, so failed decodings
            // are cached too.
            known = m_decoded.insert(body, decoded.value(0));
        }
        if (!known->isNull()) {
            certificates.append(*known);
        }
        from = bytes.indexOf(begin, blockEnd);
    }
    return certificates;
}

QList<QSslCertificate> PemReader::readBundle(const QByteArray& bytes)
{
    // Concatenating keeps the PEM results ahead of the DER one.
    return read(bytes) + QSslCertificate::fromData(bytes, QSsl::Der);
}

} // namespace qtaux_network_impl
