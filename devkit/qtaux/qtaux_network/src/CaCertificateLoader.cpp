#include "CaCertificateLoader.h"

#include "impl/OpenSslProvider.h"
#include "impl/Resources.h"
#include "prime/FileUtil.h"

#include <QDebug>
#include <QFileInfo>
#include <QSet>
#include <QSslConfiguration>
#include <QStringList>

namespace {

// Bundle files read in addition to the built-in bundle, when present.
const QStringList& additionalBundlePaths()
{
    static const QStringList paths;
    return paths;
}

// A bundle may hold PEM text or one DER certificate: take both readings, the
// PEM ones first.
QList<QSslCertificate> parseBundle(const QByteArray& bytes)
{
    return QSslCertificate::fromData(bytes, QSsl::Pem)
        + QSslCertificate::fromData(bytes, QSsl::Der);
}

}

void CaCertificateLoader::loadExtraCaCertificates()
{
    qtaux_network_impl::ensureDefaultProviderLoaded();

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> all = configuration.caCertificates();
    all += createCaCertificatesFromApplicationBundle();
    for (const QString& path : additionalBundlePaths()) {
        if (QFileInfo(path).isFile()) {
            all += createCaCertificatesFromBundleFile(path);
        }
    }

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
    QSslConfiguration::setDefaultConfiguration(configuration);
    qDebug() << QSslConfiguration::defaultConfiguration().caCertificates().size()
             << "ca-certificates are currently in the default SSL configuration.";
}

QList<QSslCertificate> CaCertificateLoader::createCaCertificatesFromApplicationBundle()
{
    const QList<QSslCertificate> certificates =
        parseBundle(qtaux_network_impl::Resources::instance().caCertificatesBundle());
    if (certificates.isEmpty()) {
        qCritical() << "No ca-certificates created from bundle in app resources. SSL "
                       "connections may not work properly.";
    } else {
        qDebug() << certificates.size() << "created from bundle in app resources.";
    }
    return certificates;
}

QList<QSslCertificate> CaCertificateLoader::createCaCertificatesFromBundleFile(const QString& path)
{
    QByteArray bytes;
    if (!FileUtil::readAll(path, &bytes)) {
        qCritical() << "Cannot read file:" << path;
        return {};
    }
    const QList<QSslCertificate> certificates = parseBundle(bytes);
    if (certificates.isEmpty()) {
        qCritical() << "No ca-certificates created from bundle file:" << path;
    } else {
        qDebug() << certificates.size() << "ca-certificates created from bundle bundle file:"
                 << path;
    }
    return certificates;
}
