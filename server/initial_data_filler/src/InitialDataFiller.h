#pragma once

#include <QString>

class HalvetServer;

namespace initial_data_filler {

// The last step of the start-up. A database with any user is left as it is
// (the configuration is not even read). An empty one gets the default
// content at once, or, with a configuration path, a test-data fill that goes
// on in the event loop. False, after a critical line, when the configuration
// is missing, unreadable or no JSON: the process must end with exit code 1.
// The attachment file store of the server exists afterwards in every case.
[[nodiscard]] bool fillIfNoUsers(const QString& testDataFillerConfigPath, bool isCloud, HalvetServer* server);

} // namespace initial_data_filler
