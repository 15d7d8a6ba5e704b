#pragma once

// Shared fixtures of the network tests: the openssl command-line tool as an
// independent peer, PEM pairs it makes, and one self-signed certificate of
// our own per test executable (RSA 4096 takes long under the sanitizers).
#include "SslCertificateAndKey.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct ToolResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `openssl` with `args`, feeding `input` on standard input. A tool that
// cannot start or does not finish gives exit code -1.
ToolResult runOpenssl(const QStringList& args, const QByteArray& input = QByteArray());

// A scratch folder that lives until the test executable ends.
QString scratchDir();

// Writes `data` to a new file in scratchDir() and returns its path.
QString writeScratchFile(const QString& name, const QByteArray& data);

struct PemPair
{
    QByteArray certificate;
    QByteArray key;
};

// A certificate and key made once per process by `openssl req -x509` with
// `keyArgs` ("-newkey", "rsa:2048"), keyed by `name`; the key is encrypted
// with `passPhrase` when that is not empty. Fails the test (and returns empty
// PEM) when the tool fails.
PemPair opensslPair(const QString& name, const QStringList& keyArgs, const QString& passPhrase = QString());

// The pairs the tests share: RSA 2048 with an unencrypted key, and RSA 2048
// with its key encrypted under the pass phrase "x".
PemPair plainRsaPair();
PemPair encryptedRsaPair();

// The names of sharedSelfSignedCertificate(): a server's names for the
// listen address 192.0.2.10, then a repeat in capitals, an empty name, a
// name outside ASCII, the listen address again and an IPv4-mapped address.
QStringList sharedSelfSignedCertificateNames();

// Our own self-signed certificate for those names, generated on first use
// (one RSA-4096 key per test executable is all the time allows).
const SslCertificateAndKey& sharedSelfSignedCertificate();
