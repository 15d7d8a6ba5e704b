#include "SslCertificateUtil.h"

#include "impl/OpenSslProvider.h"

#include <QHostAddress>
#include <QSysInfo>
#include <QUrl>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QSet>

#include <cstring>
#include <ctime>

namespace {

// 1095 days.
constexpr long SelfSignedValiditySeconds = 94608000;
constexpr size_t SelfSignedRsaBits = 4096;

struct BioDeleter
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

BioPtr memoryBioOf(const QByteArray& bytes)
{
    return BioPtr(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
}

QByteArray memoryBioContent(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, size) : QByteArray();
}

// Hands the pass phrase to OpenSSL. An empty one is refused instead of
// falling back to OpenSSL's default handler, which would prompt on the
// terminal and block the server; one longer than OpenSSL's buffer is refused
// instead of being cut into a wrong pass phrase.
int passPhraseCallback(char* buffer, int size, int, void* userData)
{
    const auto* passPhrase = static_cast<const QByteArray*>(userData);
    if (passPhrase->isEmpty() || passPhrase->size() > size) {
        return -1;
    }
    std::memcpy(buffer, passPhrase->constData(), size_t(passPhrase->size()));
    return int(passPhrase->size());
}

// The OpenSSL certificate and key being read or generated. Filled once; both
// objects are freed with the pair.
class OpenSslPair
{
public:
    OpenSslPair() = default;
    ~OpenSslPair()
    {
        X509_free(m_certificate);
        EVP_PKEY_free(m_key);
    }
    OpenSslPair(const OpenSslPair&) = delete;
    OpenSslPair& operator=(const OpenSslPair&) = delete;

    bool isEmpty() const { return !m_certificate && !m_key; }
    bool isComplete() const { return m_certificate && m_key; }

    bool read(const QByteArray& certificatePem, const QByteArray& keyPem, const QByteArray& passPhrase)
    {
        if (!isEmpty()) {
            return false;
        }
        BioPtr certificateBio = memoryBioOf(certificatePem);
        if (!certificateBio) {
            return false;
        }
        m_certificate = PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr);
        if (!m_certificate) {
            return false;
        }
        BioPtr keyBio = memoryBioOf(keyPem);
        if (!keyBio) {
            return false;
        }
        QByteArray pass = passPhrase;
        m_key = PEM_read_bio_PrivateKey(keyBio.get(), nullptr, &passPhraseCallback, &pass);
        return isComplete();
    }

    // Every step is checked: a certificate whose dates, key, names or
    // signature could not be set must not pass for a usable one.
    bool generate(const QStringList& names, const QByteArray& commonName)
    {
        if (!isEmpty()) {
            return false;
        }
        m_key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", SelfSignedRsaBits);
        if (!m_key) {
            return false;
        }
        m_certificate = X509_new();
        if (!m_certificate) {
            return false;
        }
        // One clock reading for both ends, so the span is exact.
        time_t now = std::time(nullptr);
        const bool built = ASN1_INTEGER_set(X509_get_serialNumber(m_certificate), 1) == 1
            && X509_time_adj(X509_getm_notBefore(m_certificate), 0, &now)
            && X509_time_adj(X509_getm_notAfter(m_certificate), SelfSignedValiditySeconds, &now)
            && X509_set_pubkey(m_certificate, m_key) == 1 && setSubjectCommonName(commonName)
            && X509_set_issuer_name(m_certificate, X509_get_subject_name(m_certificate)) == 1
            && addSubjectAltNames(names) && X509_sign(m_certificate, m_key, EVP_sha384()) > 0;
        if (!built) {
            X509_free(m_certificate);
            m_certificate = nullptr;
        }
        return isComplete();
    }

    // Converts the pair to the framework's objects; the null value when
    // either cannot be written or the framework cannot take it.
    SslCertificateAndKey toSslCertificateAndKey() const
    {
        BioPtr certificateBio(BIO_new(BIO_s_mem()));
        BioPtr keyBio(BIO_new(BIO_s_mem()));
        if (!certificateBio || !keyBio || PEM_write_bio_X509(certificateBio.get(), m_certificate) != 1
            || PEM_write_bio_PKCS8PrivateKey(keyBio.get(), m_key, nullptr, nullptr, 0, nullptr, nullptr)
                != 1) {
            return SslCertificateAndKey();
        }
        const QSslCertificate certificate(memoryBioContent(certificateBio.get()), QSsl::Pem);
        const QSslKey key(memoryBioContent(keyBio.get()), keyAlgorithm(), QSsl::Pem, QSsl::PrivateKey);
        if (certificate.isNull() || key.isNull()) {
            return SslCertificateAndKey();
        }
        return SslCertificateAndKey(certificate, key);
    }

    X509* certificate() const { return m_certificate; }
    EVP_PKEY* key() const { return m_key; }

private:
    // Sets the subject to the one common name (the issuer is copied from
    // it): TLS clients that print or check the issuer refuse a certificate
    // whose names are empty.
    bool setSubjectCommonName(const QByteArray& commonName)
    {
        X509_NAME* subject = X509_get_subject_name(m_certificate);
        return subject
            && X509_NAME_add_entry_by_NID(subject, NID_commonName, MBSTRING_UTF8,
                   reinterpret_cast<const unsigned char*>(commonName.constData()), int(commonName.size()), -1,
                   0)
            == 1;
    }

    // Makes the certificate version 3 with a critical subjectAltName of
    // `names`; nothing (and true) when there are none.
    bool addSubjectAltNames(const QStringList& names)
    {
        GENERAL_NAMES* entries = sk_GENERAL_NAME_new_null();
        if (!entries) {
            return false;
        }
        QSet<QByteArray> taken;
        bool ok = true;
        for (const QString& name : names) {
            GENERAL_NAME* entry = nullptr;
            const QHostAddress address(name);
            if (!address.isNull()) {
                entry = ipEntry(address, &taken);
            } else {
                entry = dnsEntry(name, &taken);
            }
            if (entry && sk_GENERAL_NAME_push(entries, entry) == 0) {
                GENERAL_NAME_free(entry);
                ok = false;
            }
        }
        if (ok && sk_GENERAL_NAME_num(entries) > 0) {
            ok = X509_set_version(m_certificate, X509_VERSION_3) == 1
                && X509_add1_ext_i2d(m_certificate, NID_subject_alt_name, entries, 1, X509V3_ADD_DEFAULT)
                    == 1;
        }
        GENERAL_NAMES_free(entries);
        return ok;
    }

    // The IP entry of `address`, or null when it is one already taken.
    static GENERAL_NAME* ipEntry(const QHostAddress& address, QSet<QByteArray>* taken)
    {
        QByteArray bytes;
        bool isIpv4 = false;
        const quint32 ipv4 = address.toIPv4Address(&isIpv4);
        if (isIpv4 && address.protocol() == QAbstractSocket::IPv4Protocol) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                bytes.append(char((ipv4 >> shift) & 0xff));
            }
        } else {
            const Q_IPV6ADDR ipv6 = address.toIPv6Address();
            bytes = QByteArray(reinterpret_cast<const char*>(ipv6.c), 16);
        }
        return newEntry(GEN_IPADD, bytes, taken);
    }

    // The DNS entry of `name` in its ASCII form, or null when it is empty,
    // has no ASCII form or is one already taken.
    static GENERAL_NAME* dnsEntry(const QString& name, QSet<QByteArray>* taken)
    {
        const QByteArray ascii = QUrl::toAce(name.trimmed().toLower());
        if (ascii.isEmpty()) {
            return nullptr;
        }
        return newEntry(GEN_DNS, ascii, taken);
    }

    static GENERAL_NAME* newEntry(int type, const QByteArray& bytes, QSet<QByteArray>* taken)
    {
        const QByteArray key = QByteArray::number(type) + ':' + bytes;
        if (taken->contains(key)) {
            return nullptr;
        }
        ASN1_STRING* value = type == GEN_IPADD ? ASN1_OCTET_STRING_new() : ASN1_IA5STRING_new();
        GENERAL_NAME* entry = GENERAL_NAME_new();
        if (!value || !entry || ASN1_STRING_set(value, bytes.constData(), int(bytes.size())) != 1) {
            ASN1_STRING_free(value);
            GENERAL_NAME_free(entry);
            return nullptr;
        }
        GENERAL_NAME_set0_value(entry, type, value);
        taken->insert(key);
        return entry;
    }

    QSsl::KeyAlgorithm keyAlgorithm() const
    {
        switch (EVP_PKEY_get_base_id(m_key)) {
        case EVP_PKEY_RSA:
            return QSsl::Rsa;
        case EVP_PKEY_DSA:
            return QSsl::Dsa;
        case EVP_PKEY_EC:
            return QSsl::Ec;
        case EVP_PKEY_DH:
            return QSsl::Dh;
        default:
            return QSsl::Opaque;
        }
    }

    X509* m_certificate = nullptr;
    EVP_PKEY* m_key = nullptr;
};

// Moves OpenSSL's error queue of this thread into `errors` (when given), one
// entry per non-empty line, our own `reason` first when there is one. The
// queue is empty afterwards either way.
void collectErrors(QStringList* errors, const QString& reason = QString())
{
    QByteArray printed;
    if (BioPtr bio { BIO_new(BIO_s_mem()) }) {
        ERR_print_errors(bio.get());
        printed = memoryBioContent(bio.get());
    }
    ERR_clear_error();
    if (!errors) {
        return;
    }
    if (!reason.isEmpty()) {
        errors->append(reason);
    }
    for (const QByteArray& line : printed.split('\n')) {
        if (!line.isEmpty()) {
            errors->append(QString::fromUtf8(line));
        }
    }
}

// Starts an operation: no reason left on the queue by earlier OpenSSL calls
// of this thread may show up among ours.
void beginOperation(QStringList* errors)
{
    qtaux_network_impl::ensureDefaultProviderLoaded();
    ERR_clear_error();
    if (errors) {
        errors->clear();
    }
}

SslCertificateAndKey finish(const OpenSslPair& pair, QStringList* errors)
{
    SslCertificateAndKey result = pair.toSslCertificateAndKey();
    if (result.isNull()) {
        collectErrors(errors, QStringLiteral("The certificate or its key cannot be used."));
    }
    return result;
}

} // namespace

SslCertificateAndKey SslCertificateUtil::loadCertificateAndKey(const QByteArray& certificatePem,
    const QByteArray& keyPem, const QByteArray& passPhrase, QStringList* errors)
{
    beginOperation(errors);
    OpenSslPair pair;
    if (!pair.read(certificatePem, keyPem, passPhrase)) {
        collectErrors(errors);
        return SslCertificateAndKey();
    }
    // A key that does not belong to the certificate would make every TLS
    // handshake fail: refuse the pair so the caller keeps the one it has.
    if (X509_check_private_key(pair.certificate(), pair.key()) != 1) {
        collectErrors(errors, QStringLiteral("The private key does not belong to the certificate."));
        return SslCertificateAndKey();
    }
    return finish(pair, errors);
}

SslCertificateAndKey SslCertificateUtil::createSelfSignedCertificate(
    const QStringList& names, QStringList* errors)
{
    beginOperation(errors);
    OpenSslPair pair;
    if (!pair.generate(names, selfSignedCommonName())) {
        collectErrors(errors);
        return SslCertificateAndKey();
    }
    return finish(pair, errors);
}

SslCertificateAndKey SslCertificateUtil::createSelfSignedCertificate(QStringList* errors)
{
    return createSelfSignedCertificate(selfSignedCertificateNames(), errors);
}

QByteArray SslCertificateUtil::selfSignedCommonName()
{
    // A common name holds at most 64 characters; a longer host name, or
    // one without an ASCII form, would make the certificate unusable.
    const QByteArray hostName = QUrl::toAce(QSysInfo::machineHostName().trimmed().toLower());
    if (hostName.isEmpty() || hostName.size() > 64) {
        return QByteArrayLiteral("localhost");
    }
    return hostName;
}

QStringList SslCertificateUtil::selfSignedCertificateNames(const QString& listenHost)
{
    QStringList names = { QStringLiteral("localhost"), QSysInfo::machineHostName(),
        QStringLiteral("127.0.0.1"), QStringLiteral("::1") };
    QString host = listenHost.trimmed();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    }
    const QHostAddress address(host);
    if (!host.isEmpty() && address != QHostAddress::AnyIPv4 && address != QHostAddress::AnyIPv6) {
        names.append(host);
    }
    return names;
}
