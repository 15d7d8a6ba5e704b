#pragma once

// A server without listeners over a database in a temporary folder, and the
// files of a test-data configuration written into that folder.
#include "HalvetServer.h"
#include "ServerSettings.h"
#include "impl/EngineImpl.h"
#include "impl/StorageImpl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace filler_test {

class ServerWithoutListener
{
public:
    explicit ServerWithoutListener(const QString& folder)
    {
        auto* storage = new storage_impl::StorageImpl(QDir(folder).filePath(QStringLiteral("test.db")));
        m_engine = std::make_unique<engine_impl::EngineImpl>(storage);
        ServerSettings settings;
        settings.attachmentsDirPath = QDir(folder).filePath(QStringLiteral("attachments"));
        m_server = std::make_unique<HalvetServer>(settings, m_engine.get(), nullptr);
    }
    ~ServerWithoutListener()
    {
        m_server.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_engine.reset();
    }

    HalvetServer* server() const { return m_server.get(); }
    Engine* engine() const { return m_engine.get(); }

private:
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
    std::unique_ptr<HalvetServer> m_server;
};

// Writes content to folder/relativePath, making the folders on the way.
inline QString writeFile(const QString& folder, const QString& relativePath, const QByteArray& content)
{
    const QString path = QDir(folder).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
    return path;
}

} // namespace filler_test
