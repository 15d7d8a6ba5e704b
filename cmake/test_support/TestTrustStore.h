#pragma once

// A system trust store of the test's own, without touching the machine's:
// OpenSSL's overrides SSL_CERT_FILE (one PEM file, here holding the given
// certificates) and SSL_CERT_DIR (an empty directory) point at a temporary
// folder while the object lives; the previous values come back after.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TestTrustStore
{
public:
    explicit TestTrustStore(const QList<QSslCertificate>& certificates = {})
        : m_previousFile(saved("SSL_CERT_FILE"))
        , m_previousDir(saved("SSL_CERT_DIR"))
    {
        QByteArray pem;
        for (const QSslCertificate& certificate : certificates)
            pem += certificate.toPem();
        QFile file(filePath());
        if (!m_dir.isValid() || !QDir(m_dir.path()).mkdir(QStringLiteral("certs"))
            || !file.open(QIODevice::WriteOnly) || file.write(pem) != pem.size())
            ADD_FAILURE() << "cannot make the test trust store";
        file.close();
        qputenv("SSL_CERT_FILE", QFile::encodeName(filePath()));
        qputenv("SSL_CERT_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("certs"))));
    }
    ~TestTrustStore()
    {
        restore("SSL_CERT_FILE", m_previousFile);
        restore("SSL_CERT_DIR", m_previousDir);
    }
    TestTrustStore(const TestTrustStore&) = delete;
    TestTrustStore& operator=(const TestTrustStore&) = delete;

    QString filePath() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    QString directoryPath() const { return m_dir.filePath(QStringLiteral("certs")); }

private:
    struct Saved
    {
        bool isSet = false;
        QByteArray value;
    };
    static Saved saved(const char* name) { return { qEnvironmentVariableIsSet(name), qgetenv(name) }; }
    static void restore(const char* name, const Saved& previous)
    {
        if (previous.isSet)
            qputenv(name, previous.value);
        else
            qunsetenv(name);
    }

    QTemporaryDir m_dir;
    Saved m_previousFile;
    Saved m_previousDir;
};
