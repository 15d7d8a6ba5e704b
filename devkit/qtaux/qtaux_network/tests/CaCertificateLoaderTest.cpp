/*
 * Tests CaCertificateLoader with real certificates made by the openssl tool and files written to a
 * scratch directory. It covers the built-in bundle, bundle files in PEM or DER, the system store
 * found through SSL_CERT_FILE and SSL_CERT_DIR, and whether PemReader agrees with
 * QSslCertificate::fromData. LogCapture pins the debug and critical lines of each call. The
 * fixture near the end changes the process-wide default TLS configuration and a TestTrustStore,
 * restoring both. Its tests check the order in which loadExtraCaCertificates merges what the
 * configuration held, the system store and the bundle, keeping each certificate at its first
 * place.
 */
#include "CaCertificateLoader.h"

#include "LogCapture.h"
#include "NetworkTestSupport.h"
#include "QtPrinters.h"
#include "TestTrustStore.h"
#include "impl/PemReader.h"

#include <QDir>
#include <QSslConfiguration>

#include <gtest/gtest.h>

namespace {

QString quoted(const QString& text)
{
    // QDebug prints a QString inside double quotes, so the expected lines quote paths the same
    // way.
    return '"' + text + '"';
}

// The bundle built in is the committed file, whatever store the build
// machine has: the local CAs of that machine must not travel in the binary.
TEST(CaCertificateLoaderTest, BuiltInBundleIsTheCommittedFile)
{
    // The build supplies the committed file's path as a macro.
    const QString committed = QStringLiteral(HALVET_CA_BUNDLE_FILE);
    LogCapture log;
    const QList<QSslCertificate> builtIn = CaCertificateLoader::createCaCertificatesFromApplicationBundle();
    const QList<QSslCertificate> fromFile
        = CaCertificateLoader::createCaCertificatesFromBundleFile(committed);
    // More than 50 certificates rules out an empty or truncated bundle before the two lists are
    // compared.
    ASSERT_GT(builtIn.size(), 50);
    EXPECT_EQ(builtIn, fromFile);
    const QString count = QString::number(builtIn.size());
    // The resource line comes first because the built-in bundle is read first; both counts must
    // equal the list size.
    EXPECT_EQ(log.texts(QtDebugMsg),
        QStringList({ count + " created from bundle in app resources.",
            count + " ca-certificates created from bundle bundle file: " + quoted(committed) }));
    EXPECT_TRUE(log.texts(QtCriticalMsg).isEmpty());
}

// The system store is read where OpenSSL reads it: the bundle file and the
// hash-named entries of each certificate directory, with OpenSSL's
// overrides; other files of such a directory, and places that do not exist,
// add nothing.
TEST(CaCertificateLoaderTest, SystemStoreIsWhereOpensslLooksForIt)
{
    const QSslCertificate rsa(plainRsaPair().certificate, QSsl::Pem);
    const QSslCertificate encrypted(encryptedRsaPair().certificate, QSsl::Pem);
    const QSslCertificate ec(
        opensslPair("ec-store", { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1" }).certificate,
        QSsl::Pem);
    const QSslCertificate unused(
        opensslPair("not-looked-at", { "-newkey", "rsa:2048" }).certificate, QSsl::Pem);
    // rsa comes from the store fixture and must come first, ahead of every directory entry.
    TestTrustStore store({ rsa });
    const QDir base(scratchDir());
    ASSERT_TRUE(base.mkpath("store-a") && base.mkpath("store-b"));
    // OpenSSL looks up directory entries named as an eight-digit hash, a dot and a number; ".r0"
    // names a revocation list and a descriptive ".pem" name is never looked at, so the unused
    // certificate must not appear.
    writeScratchFile("store-a/5ad8a5d6.0", encrypted.toPem());
    writeScratchFile("store-a/Some_Authority.pem", unused.toPem());
    writeScratchFile("store-a/5ad8a5d6.r0", unused.toPem());
    writeScratchFile("store-b/0123abcd.1", ec.toPem());
    // Directories are separated by colons; the missing one in the middle must be skipped without
    // ending the walk, so ec from the last directory still arrives.
    qputenv("SSL_CERT_DIR",
        QFile::encodeName(
            base.filePath("store-a") + ':' + base.filePath("missing") + ':' + base.filePath("store-b")));
    {
        LogCapture log;
        EXPECT_EQ(CaCertificateLoader::createCaCertificatesFromSystemStore(),
            QList<QSslCertificate>({ rsa, encrypted, ec }));
        EXPECT_EQ(log.texts(), QStringList("3 ca-certificates created from the system store."));
    }
    // With the file pointing nowhere and no directories, nothing is found, yet the count line is
    // still logged with 0.
    qputenv("SSL_CERT_FILE", QFile::encodeName(base.filePath("missing.pem")));
    qputenv("SSL_CERT_DIR", QByteArray());
    LogCapture log;
    EXPECT_TRUE(CaCertificateLoader::createCaCertificatesFromSystemStore().isEmpty());
    EXPECT_EQ(log.texts(), QStringList("0 ca-certificates created from the system store."));
}

// The reader that decodes each certificate once gives what the framework's
// own PEM reading gives, for the forms bundles come in; one reader serves
// several texts, a certificate it has decoded before included.
TEST(CaCertificateLoaderTest, PemReaderReadsAsTheFrameworkDoes)
{
    const QByteArray rsa = QSslCertificate(plainRsaPair().certificate, QSsl::Pem).toPem();
    const QByteArray ec = QSslCertificate(
        opensslPair("ec-plain", { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1" }).certificate,
        QSsl::Pem)
                              .toPem();
    // CR LF line ends and doubled newlines change the text but not the certificate; with white
    // space removed they match rsa's cache key.
    QByteArray crlf = rsa;
    crlf.replace("\n", "\r\n");
    QByteArray rewrapped = rsa;
    rewrapped.replace("\n", "\n\n");
    // A well-formed block whose body is not a certificate: it must be dropped while ec after it is
    // still read.
    const QByteArray broken
        = "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n";
    const struct
    {
        const char* name;
        QByteArray text;
    } cases[] = {
        { "two in a row", rsa + ec },
        { "comments around", "# first\n" + rsa + "\n# second\n" + ec + "trailing words\n" },
        { "line ends CR LF", crlf + ec },
        { "the same twice, wrapped differently", rsa + rewrapped },
        { "a block that does not decode between", rsa + broken + ec },
        { "a block without its end", ec + "-----BEGIN CERTIFICATE-----\n" + rsa.mid(28, 64) },
        { "no certificate", "nothing here" },
    };
    // One reader serves every case, so later cases hit entries cached by earlier ones.
    qtaux_network_impl::PemReader reader;
    for (const auto& c : cases) {
        EXPECT_EQ(reader.read(c.text), QSslCertificate::fromData(c.text, QSsl::Pem)) << c.name;
    }
}

TEST(CaCertificateLoaderTest, BundleFilesInPemOrDer)
{
    const QSslCertificate rsa(plainRsaPair().certificate, QSsl::Pem);
    const QSslCertificate ec(
        opensslPair("ec-plain", { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1" }).certificate,
        QSsl::Pem);
    const QString pemPath = writeScratchFile("two.pem", rsa.toPem() + ec.toPem());
    // DER is binary with no PEM markers, so only readBundle's DER reading can find this one.
    const QString derPath = writeScratchFile("one.der", rsa.toDer());

    LogCapture log;
    EXPECT_EQ(CaCertificateLoader::createCaCertificatesFromBundleFile(pemPath),
        QList<QSslCertificate>({ rsa, ec }));
    EXPECT_EQ(
        CaCertificateLoader::createCaCertificatesFromBundleFile(derPath), QList<QSslCertificate>({ rsa }));
    EXPECT_EQ(log.texts(QtDebugMsg),
        QStringList({ "2 ca-certificates created from bundle bundle file: " + quoted(pemPath),
            "1 ca-certificates created from bundle bundle file: " + quoted(derPath) }));
}

TEST(CaCertificateLoaderTest, UnusableBundleFilesGiveNothing)
{
    const QString missing = scratchDir() + "/missing.pem";
    // BEGIN with no END: the file is read but yields nothing.
    const QString garbage = writeScratchFile("garbage.pem", "-----BEGIN CERTIFICATE-----\nnot\n");
    const QString empty = writeScratchFile("empty.pem", QByteArray());
    const struct
    {
        QString path;
        QString line;
    } cases[] = {
        { missing, "Cannot read file: " + quoted(missing) },
        { garbage, "No ca-certificates created from bundle file: " + quoted(garbage) },
        { empty, "No ca-certificates created from bundle file: " + quoted(empty) },
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_TRUE(CaCertificateLoader::createCaCertificatesFromBundleFile(c.path).isEmpty());
        // Asserting first keeps last() from running on an empty list.
        ASSERT_FALSE(log.texts(QtCriticalMsg).isEmpty());
        // Only the last critical line is pinned; the loader may log others before it.
        EXPECT_EQ(log.texts(QtCriticalMsg).last(), c.line);
    }
}

// Changes the process's default TLS configuration; puts it back afterwards.
// The system store is the test's own, empty unless a test fills it.
class LoadExtraCaCertificatesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the store fixture is built and restored after it is destroyed, so the two
        // undo in reverse order.
        m_saved = QSslConfiguration::defaultConfiguration();
        m_store = std::make_unique<TestTrustStore>();
    }
    void TearDown() override
    {
        m_store.reset();
        QSslConfiguration::setDefaultConfiguration(m_saved);
    }

    static void setDefaultCaCertificates(const QList<QSslCertificate>& certificates)
    {
        // Replaces only the CA list and keeps the rest of the current default.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates(certificates);
        QSslConfiguration::setDefaultConfiguration(configuration);
    }

    std::unique_ptr<TestTrustStore> m_store;

private:
    QSslConfiguration m_saved;
};

TEST_F(LoadExtraCaCertificatesTest, AppendsTheBundleOnceKeepingFirstOccurrences)
{
    const QList<QSslCertificate> bundle = CaCertificateLoader::createCaCertificatesFromApplicationBundle();
    ASSERT_GT(bundle.size(), 2);
    const QSslCertificate own(plainRsaPair().certificate, QSsl::Pem);
    // One bundle certificate is already there, ahead of one of our own.
    setDefaultCaCertificates({ bundle[1], own });

    // What was there keeps its place; the bundle then adds everything except bundle[1], the one
    // duplicate.
    QList<QSslCertificate> expected = { bundle[1], own, bundle[0] };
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
        // A second load finds every bundle certificate present, so it reports all of them as
        // duplicates and the list stays the same.
        CaCertificateLoader::loadExtraCaCertificates();
        EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), expected);
        EXPECT_TRUE(log.texts(QtDebugMsg)
                        .contains(QString::number(bundle.size()) + " duplicated ca-certificates ignored."));
    }
}

TEST_F(LoadExtraCaCertificatesTest, NoDuplicateLineWhenNothingRepeats)
{
    // Starting empty leaves nothing for the bundle to repeat, so no duplicate line may appear.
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

// The system store's CAs join the list after what the configuration held
// and before the bundle: an operator's CA is trusted, and a bundle CA that
// the store holds too is kept once, in the store's place.
TEST_F(LoadExtraCaCertificatesTest, TheSystemStoreJoinsBeforeTheBundle)
{
    const QList<QSslCertificate> bundle = CaCertificateLoader::createCaCertificatesFromApplicationBundle();
    ASSERT_GT(bundle.size(), 2);
    const QSslCertificate operatorsCa(plainRsaPair().certificate, QSsl::Pem);
    const QSslCertificate alreadyThere(encryptedRsaPair().certificate, QSsl::Pem);
    setDefaultCaCertificates({ alreadyThere });
    // The empty store goes first: each puts back what it found.
    m_store.reset();
    m_store = std::make_unique<TestTrustStore>(QList<QSslCertificate> { operatorsCa, bundle[2] });

    // The store's CAs come after alreadyThere; bundle[2] keeps the store's place, so the bundle
    // adds indexes 0, 1 and 3 onwards, with one duplicate counted.
    QList<QSslCertificate> expected = { alreadyThere, operatorsCa, bundle[2] };
    expected += bundle.mid(0, 2);
    expected += bundle.mid(3);
    LogCapture log;
    CaCertificateLoader::loadExtraCaCertificates();
    EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), expected);
    // The order of the lines follows the loading: system store, built-in bundle, duplicates, then
    // the total.
    EXPECT_EQ(log.texts(QtDebugMsg),
        QStringList({ "2 ca-certificates created from the system store.",
            QString::number(bundle.size()) + " created from bundle in app resources.",
            "1 duplicated ca-certificates ignored.",
            QString::number(expected.size())
                + " ca-certificates are currently in the default SSL configuration." }));
}
} // namespace
