#pragma once

#include <QByteArray>
#include <QString>

namespace qtaux_network_impl {

// The files compiled into this library. One process-wide instance, created on
// first use (thread-safe) and kept until exit.
class Resources
{
public:
    static const Resources& instance();

    // The CA bundle: concatenated PEM certificates; empty when the resource
    // could not be read (a critical line says so).
    const QByteArray& caCertificatesBundle() const { return m_caCertificatesBundle; }

    static QString caCertificatesBundlePath();

private:
    Resources();

    QByteArray m_caCertificatesBundle;
};

} // namespace qtaux_network_impl
