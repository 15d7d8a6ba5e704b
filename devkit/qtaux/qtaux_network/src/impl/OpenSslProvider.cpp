#include "impl/OpenSslProvider.h"

#include <QDebug>

#include <openssl/provider.h>

namespace qtaux_network_impl {

namespace {

// Holds our reference to the provider for the life of the process. Built
// after OpenSSL registers its exit handler, so it is released before OpenSSL
// cleans up.
class DefaultProvider
{
public:
    DefaultProvider()
        : m_provider(OSSL_PROVIDER_load(nullptr, "default"))
    {
        if (!m_provider) {
            qCritical() << "Cannot load the OpenSSL default provider.";
        }
    }
    ~DefaultProvider()
    {
        if (m_provider) {
            OSSL_PROVIDER_unload(m_provider);
        }
    }
    DefaultProvider(const DefaultProvider&) = delete;
    DefaultProvider& operator=(const DefaultProvider&) = delete;

private:
    OSSL_PROVIDER* m_provider;
};

} // namespace

void ensureDefaultProviderLoaded()
{
    static const DefaultProvider provider;
}

} // namespace qtaux_network_impl
