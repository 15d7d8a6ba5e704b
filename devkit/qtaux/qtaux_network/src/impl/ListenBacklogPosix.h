#pragma once

namespace qtaux_network_impl {

// The largest listen backlog the system grants (Linux cuts any larger value
// down to net.core.somaxconn without a word): that setting, or the C
// library's SOMAXCONN when it cannot be read.
int systemMaxListenBacklog();

} // namespace qtaux_network_impl
