/*
 * Keeps the server pointer and loads the configuration. A path that is not a regular file is
 * refused before parsing, so construction either throws or leaves a complete configuration.
 */
#include "impl/TestDataFillerContext.h"

#include <QDebug>
#include <QFileInfo>

namespace initial_data_filler_impl {

TestDataFillerContext::TestDataFillerContext(const QString& configPath, HalvetServer* server)
    : m_server(server)
{
    const QFileInfo file(configPath);
    if (!file.isFile()) {
        qCritical() << "Test data filler config not found:" << configPath;
        throw TestDataFillerConfigError("test-data configuration not found");
    }
    m_config = TestDataFillerConfig::fromJsonConfigFile(file.absoluteFilePath());
}

} // namespace initial_data_filler_impl
