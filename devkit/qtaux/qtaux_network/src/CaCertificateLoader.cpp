/*
 * Builds lists of CA certificates from three kinds of source (OpenSSL's system bundle file and
 * hash-named directory entries, the bundle in the application resources, and bundle files at given
 * paths) and merges them into Qt's default SSL configuration. Each source method takes a PemReader
 * so one reader can serve all sources in a single load; the overloads without one create their
 * own. loadExtraCaCertificates appends every source to the current default CA list, drops repeated
 * certificates keeping first occurrences, and installs the result as the new default.
 */
#include "CaCertificateLoader.h"

#include "impl/OpenSslProvider.h"
#include "impl/PemReader.h"
#include "impl/Resources.h"
#include "prime/FileUtil.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSslConfiguration>
#include <QStringList>

#include <openssl/x509.h>

using qtaux_network_impl::PemReader;

namespace {

// Bundle files read in addition to the built-in bundle, when present.
const QStringList& additionalBundlePaths()
{
    static const QStringList paths;
    return paths;
}

// OpenSSL's place for one kind of store entry: the environment variable it
// reads (when set, even empty, it replaces the default), else its compiled-in
// default.
QString openSslLocation(const char* environmentVariable, const char* defaultLocation)
{
    // Checks whether the variable is set, not whether it has a value, so a set but empty variable
    // yields an empty location and no default.
    if (qEnvironmentVariableIsSet(environmentVariable))
        return qEnvironmentVariable(environmentVariable);
    return QString::fromLocal8Bit(defaultLocation);
}

QList<QSslCertificate> readPemFile(const QString& path, PemReader* reader)
{
    QFile file(path);
    // A file that cannot be opened contributes no certificates and logs nothing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return reader->read(file.readAll());
}

} // namespace

QList<QSslCertificate> CaCertificateLoader::createCaCertificatesFromSystemStore(PemReader* reader)
{
    QList<QSslCertificate> certificates;
    const QString bundleFile
        = openSslLocation(X509_get_default_cert_file_env(), X509_get_default_cert_file());
    // An empty location or one that is not a regular file is skipped.
    if (!bundleFile.isEmpty() && QFileInfo(bundleFile).isFile())
        certificates += readPemFile(bundleFile, reader);

    // Hash-named entries only ("5ad8a5d6.0"): the other files of such a
    // directory are not looked at by OpenSSL either.
    static const QRegularExpression hashName(QStringLiteral("^[0-9a-f]{8}\\.[0-9]+$"));
    const QString directories = openSslLocation(X509_get_default_cert_dir_env(), X509_get_default_cert_dir());
    // Several directories may be given separated by ':'; empty parts are dropped, so "/a::/b"
    // scans /a and /b.
    for (const QString& directory : directories.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Only readable regular files, in name order, so certificates from one directory are
        // appended in a stable order.
        const QFileInfoList entries = QDir(directory).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (hashName.match(entry.fileName()).hasMatch())
                certificates += readPemFile(entry.filePath(), reader);
        }
    }
    qDebug() << certificates.size() << "ca-certificates created from the system store.";
    return certificates;
}

QList<QSslCertificate> CaCertificateLoader::createCaCertificatesFromApplicationBundle(PemReader* reader)
{
    const QList<QSslCertificate> certificates
        = reader->readBundle(qtaux_network_impl::Resources::instance().caCertificatesBundle());
    if (certificates.isEmpty()) {
        qCritical() << "No ca-certificates created from bundle in app resources. SSL "
                       "connections may not work properly.";
    } else {
        qDebug() << certificates.size() << "created from bundle in app resources.";
    }
    return certificates;
}

QList<QSslCertificate> CaCertificateLoader::createCaCertificatesFromBundleFile(
    const QString& path, PemReader* reader)
{
    QByteArray bytes;
    // An unreadable file logs a critical line and gives an empty list; an empty list from
    // readBundle also logs a critical line.
    if (!FileUtil::readAll(path, &bytes)) {
        qCritical() << "Cannot read file:" << path;
        return {};
    }
    const QList<QSslCertificate> certificates = reader->readBundle(bytes);
    if (certificates.isEmpty()) {
        qCritical() << "No ca-certificates created from bundle file:" << path;
    } else {
        qDebug() << certificates.size() << "ca-certificates created from bundle bundle file:" << path;
    }
    return certificates;
}

QList<QSslCertificate> CaCertificateLoader::createCaCertificatesFromSystemStore()
{
    PemReader reader;
    return createCaCertificatesFromSystemStore(&reader);
}

void CaCertificateLoader::loadExtraCaCertificates()
{
    // Ensures the default provider is loaded before any certificate below is parsed.
    qtaux_network_impl::ensureDefaultProviderLoaded();

    // Starts from the current default CA list, so certificates already installed stay and come
    // first.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> all = configuration.caCertificates();
    PemReader reader;
    all += createCaCertificatesFromSystemStore(&reader);
    all += createCaCertificatesFromApplicationBundle(&reader);
    for (const QString& path : additionalBundlePaths()) {
        if (QFileInfo(path).isFile()) {
            all += createCaCertificatesFromBundleFile(path, &reader);
        }
    }

    // Keeps the first occurrence of each certificate in order: for A, B, A the result is A, B and
    // one duplicate is reported.
    QList<QSslCertificate> distinct;
    distinct.reserve(all.size());
    QSet<QSslCertificate> seen;
    for (const QSslCertificate& certificate : std::as_const(all)) {
        if (!seen.contains(certificate)) {
            seen.insert(certificate);
            distinct.append(certificate);
        }
    }
    const qsizetype duplicates = all.size() - distinct.size();
    if (duplicates > 0) {
        qDebug() << duplicates << "duplicated ca-certificates ignored.";
    }

    configuration.setCaCertificates(distinct);
    // Replaces the process-wide default, so only configurations taken from the default after this
    // point include the merged list.
    QSslConfiguration::setDefaultConfiguration(configuration);
    qDebug() << QSslConfiguration::defaultConfiguration().caCertificates().size()
             << "ca-certificates are currently in the default SSL configuration.";
}

// Convenience overload with a reader of its own.
QList<QSslCertificate> CaCertificateLoader::createCaCertificatesFromApplicationBundle()
{
    PemReader reader;
    return createCaCertificatesFromApplicationBundle(&reader);
}

QList<QSslCertificate> CaCertificateLoader::createCaCertificatesFromBundleFile(const QString& path)
{
    PemReader reader;
    return createCaCertificatesFromBundleFile(path, &reader);
}
