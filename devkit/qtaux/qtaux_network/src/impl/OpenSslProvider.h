#pragma once

namespace qtaux_network_impl {

// Loads OpenSSL's "default" provider once per process (thread-safe). The
// cipher and the certificate code both need it before their first call.
void ensureDefaultProviderLoaded();

} // namespace qtaux_network_impl
