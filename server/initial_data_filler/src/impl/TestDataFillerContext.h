#pragma once

#include "TestDataFillerConfig.h"

#include <QObject>

class HalvetServer;

namespace initial_data_filler_impl {

// What every populator of one test-data fill shares: the server (not owned)
// and the configuration. Made once per fill, lives to the end of the process.
class TestDataFillerContext : public QObject
{
    Q_OBJECT

public:
    // Reads the configuration. A path that names no regular file logs "Test
    // data filler config not found:" at critical level; that and every
    // failure of TestDataFillerConfig::fromJsonConfigFile throw
    // TestDataFillerConfigError.
    TestDataFillerContext(const QString& configPath, HalvetServer* server);

    HalvetServer* server() const { return m_server; }
    const TestDataFillerConfig& config() const { return m_config; }

private:
    HalvetServer* m_server;
    TestDataFillerConfig m_config;
};

} // namespace initial_data_filler_impl
