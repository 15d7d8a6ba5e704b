#include "CaCertificateLoader.h"

#include "LogCapture.h"
#include "NetworkTestSupport.h"

#include <QSslConfiguration>

#include <gtest/gtest.h>

namespace {

QString quoted(const QString& text)
{
    return '"' + text + '"';
}

// The bundle built in is the committed file, whatever store the build
// machine has: the local CAs of that machine must not travel in the binary.
TEST(CaCertificateLoaderTest, BuiltInBundleIsTheCommittedFile)
{
    const QString committed = QStringLiteral(HALVET_CA_BUNDLE_FILE);
    LogCapture log;
    const QList<QSslCertificate> builtIn =
        CaCertificateLoader::createCaCertificatesFromApplicationBundle();
    const QList<QSslCertificate> fromFile =
        CaCertificateLoader::createCaCertificatesFromBundleFile(committed);
    ASSERT_GT(builtIn.size(), 50);
    EXPECT_EQ(builtIn, fromFile);
    const QString count = QString::number(builtIn.size());
    EXPECT_EQ(log.texts(QtDebugMsg),
              QStringList({count + " created from bundle in app resources.",
                           count + " ca-certificates created from bundle bundle file: "
                               + quoted(committed)}));
    EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty());
}

TEST(CaCertificateLoaderTest, BundleFilesInPemOrDer)
{
    const QSslCertificate rsa(plainRsaPair().certificate, QSsl::Pem);
    const QSslCertificate ec(opensslPair("ec-plain", {"-newkey", "ec", "-pkeyopt",
                                                      "ec_paramgen_curve:prime256v1"})
                                 .certificate,
                             QSsl::Pem);
    const QString pemPath = writeScratchFile("two.pem", rsa.toPem() + ec.toPem());
    const QString derPath = writeScratchFile("one.der", rsa.toDer());

    LogCapture log;
    EXPECT_EQ(CaCertificateLoader::createCaCertificatesFromBundleFile(pemPath),
              QList<QSslCertificate>({rsa, ec}));
    EXPECT_EQ(CaCertificateLoader::createCaCertificatesFromBundleFile(derPath),
              QList<QSslCertificate>({rsa}));
    EXPECT_EQ(log.texts(QtDebugMsg),
              QStringList({"2 ca-certificates created from bundle bundle file: " + quoted(pemPath),
                           "1 ca-certificates created from bundle bundle file: "
                               + quoted(derPath)}));
}

TEST(CaCertificateLoaderTest, UnusableBundleFilesGiveNothing)
{
    const QString missing = scratchDir() + "/missing.pem";
    const QString garbage = writeScratchFile("garbage.pem", "-----BEGIN CERTIFICATE-----\nnot\n");
    const QString empty = writeScratchFile("empty.pem", QByteArray());
    const struct
    {
        QString path;
        QString line;
    } cases[] = {
        {missing, "Cannot read file: " + quoted(missing)},
        {garbage, "No ca-certificates created from bundle file: " + quoted(garbage)},
        {empty, "No ca-certificates created from bundle file: " + quoted(empty)},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_TRUE(CaCertificateLoader::createCaCertificatesFromBundleFile(c.path).isEmpty());
        ASSERT_FALSE(log.texts(QtCriticalMsg).isEmpty());
        EXPECT_EQ(log.texts(QtCriticalMsg).last(), c.line);
    }
}

// Changes the process's default TLS configuration; puts it back afterwards.
class LoadExtraCaCertificatesTest : public testing::Test
{
protected:
    void SetUp() override { m_saved = QSslConfiguration::defaultConfiguration(); }
    void TearDown() override { QSslConfiguration::setDefaultConfiguration(m_saved); }

    static void setDefaultCaCertificates(const QList<QSslCertificate>& certificates)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(certificates);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

private:
    QSslConfiguration m_saved;
};

TEST_F(LoadExtraCaCertificatesTest, AppendsTheBundleOnceKeepingFirstOccurrences)
{
    const QList<QSslCertificate> bundle =
        CaCertificateLoader::createCaCertificatesFromApplicationBundle();
    ASSERT_GT(bundle.size(), 2);
    const QSslCertificate own(plainRsaPair().certificate, QSsl::Pem);
    // One bundle certificate is already there, ahead of one of our own.
    setDefaultCaCertificates({bundle[1], own});

    QList<QSslCertificate> expected = {bundle[1], own, bundle[0]};
    expected += bundle.mid(2);
    const QString total = QString::number(expected.size());
    {
        LogCapture log;
        CaCertificateLoader::loadExtraCaCertificates();
        EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), expected);
        EXPECT_TRUE(log.texts(QtDebugMsg).contains("1 duplicated ca-certificates ignored."));
        EXPECT_EQ(log.texts(QtDebugMsg).last(),
                  total + " ca-certificates are currently in the default SSL configuration.");
    }
    {
        // Again: every bundle certificate is a duplicate now; the set stays.
        LogCapture log;
        CaCertificateLoader::loadExtraCaCertificates();
        EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), expected);
        EXPECT_TRUE(log.texts(QtDebugMsg).contains(QString::number(bundle.size())
                                                   + " duplicated ca-certificates ignored."));
    }
}

TEST_F(LoadExtraCaCertificatesTest, NoDuplicateLineWhenNothingRepeats)
{
    setDefaultCaCertificates({});
    LogCapture log;
    CaCertificateLoader::loadExtraCaCertificates();
    const qsizetype count = QSslConfiguration::defaultConfiguration().caCertificates().size();
    EXPECT_GT(count, 50);
    for (const QString& line : log.texts()) {
        EXPECT_FALSE(line.contains("duplicated")) << line.toStdString();
    }
    EXPECT_EQ(log.texts(QtDebugMsg).last(),
              QString::number(count) + " ca-certificates are currently in the default SSL configuration.");
}

}
