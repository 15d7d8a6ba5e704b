#include "NetworkTestSupport.h"

#include "SslCertificateUtil.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

ToolResult runOpenssl(const QStringList& args, const QByteArray& input)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), args);
    ToolResult result;
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "openssl does not start: " << process.errorString().toStdString();
        return result;
    }
    process.write(input);
    process.closeWriteChannel();
    // A hang guard only: the tool normally finishes at once.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "openssl did not finish: " << args.join(' ').toStdString();
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

QString scratchDir()
{
    static QTemporaryDir dir;
    return dir.path();
}

QString writeScratchFile(const QString& name, const QByteArray& data)
{
    const QString path = QDir(scratchDir()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
    }
    return path;
}

PemPair opensslPair(const QString& name, const QStringList& keyArgs, const QString& passPhrase)
{
    static QHash<QString, PemPair> made;
    if (made.contains(name)) {
        return made.value(name);
    }
    const QDir dir(scratchDir());
    const QString certificatePath = dir.filePath(name + QStringLiteral("-cert.pem"));
    const QString keyPath = dir.filePath(name + QStringLiteral("-key.pem"));
    QStringList args = QStringList { QStringLiteral("req"), QStringLiteral("-x509") } + keyArgs;
    args << QStringList { QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certificatePath,
        QStringLiteral("-subj"), QStringLiteral("/CN=") + name, QStringLiteral("-days"),
        QStringLiteral("2") };
    if (passPhrase.isEmpty()) {
        args << QStringLiteral("-noenc");
    } else {
        args << QStringLiteral("-passout") << QStringLiteral("pass:") + passPhrase;
    }
    const ToolResult tool = runOpenssl(args);
    if (tool.exitCode != 0) {
        ADD_FAILURE() << "openssl req failed: " << tool.err.toStdString();
        return PemPair();
    }
    QFile certificateFile(certificatePath);
    QFile keyFile(keyPath);
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "openssl req wrote no files for " << name.toStdString();
        return PemPair();
    }
    const PemPair pair { certificateFile.readAll(), keyFile.readAll() };
    made.insert(name, pair);
    return pair;
}

PemPair plainRsaPair()
{
    return opensslPair(
        QStringLiteral("rsa-plain"), { QStringLiteral("-newkey"), QStringLiteral("rsa:2048") });
}

PemPair encryptedRsaPair()
{
    return opensslPair(QStringLiteral("rsa-encrypted"),
        { QStringLiteral("-newkey"), QStringLiteral("rsa:2048") }, QStringLiteral("x"));
}

QStringList sharedSelfSignedCertificateNames()
{
    return SslCertificateUtil::selfSignedCertificateNames("192.0.2.10")
        + QStringList { "LOCALHOST", "", "b\u00fccher.example", "192.0.2.10", "::ffff:192.0.2.7" };
}

const SslCertificateAndKey& sharedSelfSignedCertificate()
{
    static const SslCertificateAndKey value = [] {
        QStringList errors;
        const SslCertificateAndKey made
            = SslCertificateUtil::createSelfSignedCertificate(sharedSelfSignedCertificateNames(), &errors);
        EXPECT_FALSE(made.isNull()) << errors.join("; ").toStdString();
        return made;
    }();
    return value;
}
