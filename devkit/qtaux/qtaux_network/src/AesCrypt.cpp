/*
 * Forwards each AesCrypt call to an AesCryptImpl owned through a unique_ptr that the constructor
 * creates, so every instance carries its own implementation state; the destructor is defaulted
 * here, where AesCryptImpl is a complete type.
 */
#include "AesCrypt.h"

#include "impl/AesCryptImpl.h"

AesCrypt::AesCrypt()
    : m_impl(std::make_unique<qtaux_network_impl::AesCryptImpl>())
{
}

AesCrypt::~AesCrypt() = default;

QByteArray AesCrypt::encrypt(const QByteArray& data, const QByteArray& key)
{
    return m_impl->encrypt(data, key);
}

QByteArray AesCrypt::decrypt(const QByteArray& data, const QByteArray& key)
{
    return m_impl->decrypt(data, key);
}

bool AesCrypt::setKey(const QByteArray& key)
{
    return m_impl->setKey(key);
}

bool AesCrypt::hasKey() const
{
    return m_impl->hasKey();
}

QByteArray AesCrypt::encrypt(const QByteArray& data)
{
    return m_impl->encrypt(data);
}

QByteArray AesCrypt::decrypt(QByteArrayView data)
{
    return m_impl->decrypt(data);
}

bool AesCrypt::setIvPrefix(QByteArrayView prefix)
{
    return m_impl->setIvPrefix(prefix);
}

// Static: uses no instance state, so it needs no AesCrypt object.
QByteArray AesCrypt::generateKey()
{
    return qtaux_network_impl::AesCryptImpl::generateKey();
}

bool AesCrypt::setPaddingEnabled(bool enabled)
{
    return m_impl->setPaddingEnabled(enabled);
}
