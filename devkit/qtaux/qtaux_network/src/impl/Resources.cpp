#include "impl/Resources.h"

#include <QDebug>
#include <QFile>

// The resource's own static initialiser registers it at process start, but a
// linker may drop that object file from a static library when nothing refers
// to it: registering again from here keeps it linked in. Q_INIT_RESOURCE
// must be used outside any namespace.
static void registerCaBundleResource()
{
    Q_INIT_RESOURCE(qtaux_network_ca_bundle);
}

namespace qtaux_network_impl {

const Resources& Resources::instance()
{
    static const Resources resources;
    return resources;
}

QString Resources::caCertificatesBundlePath()
{
    return QStringLiteral(":/qtaux_network_impl/ca_certificates_bundle.crt");
}

Resources::Resources()
{
    registerCaBundleResource();
    QFile file(caCertificatesBundlePath());
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << "Cannot read file:" << caCertificatesBundlePath()
                    << ", SSL connections may not work properly.";
        return;
    }
    m_caCertificatesBundle = file.readAll();
}

} // namespace qtaux_network_impl
