#pragma once

// Shared fixtures of the HTTP core tests: event-loop waits, a loopback
// socket pair, the request reader over it with a chosen way of feeding
// bytes, a private temporary folder, and a PEM pair made by openssl for the
// TLS tests.
#include "EventLoopWait.h"
#include "HttpRequest.h"
#include "impl/HttpRequestStreamReader.h"

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

// Runs the event loop until `done` holds. The deadline only keeps a broken
// peer from hanging the run; it never decides a result.
inline bool runUntil(const std::function<bool()>& done)
{
    return halvet_test::runUntil(done, 120000, 1);
}

// Runs the event loop until it has nothing left to do for a few turns, so
// zero-delay timers and deferred deletions queued so far take place, and
// whatever they queue in turn.
void settle();

// Runs the event loop until every byte the client was given has left it
// and the server has taken everything the kernel held for it into its
// buffer (and through its readyRead handlers), or until `stopped` holds: a
// reader that gave up on the stream takes nothing more, and waiting for it
// would only run into the deadline.
void pumpUntilDelivered(QTcpSocket* client, QTcpSocket* server, const std::function<bool()>& stopped = {});

// A connected pair of TCP sockets on 127.0.0.1: `client` and its accepted
// peer `server` (owned here unless released).
struct LoopbackPair
{
    LoopbackPair();
    QTcpServer listener;
    std::unique_ptr<QTcpSocket> client;
    std::unique_ptr<QTcpSocket> server;
};

// How a test hands bytes to the reader: all in one write, in small chunks,
// or one byte at a time; each chunk is read by the server before the next
// is sent.
enum class Feed
{
    AtOnce,
    Chunks,
    ByteByByte
};
const char* feedName(Feed feed);

// An HttpRequestStreamReader over the server side of a loopback pair, with
// the requests and errors it reported.
class ReaderHarness
{
public:
    explicit ReaderHarness(const http_server_core_impl::HttpRequestLimits& limits = {});
    ~ReaderHarness();

    // Sends bytes from the client and waits until the server side has taken
    // each chunk in and the reader has done what it can with it.
    void send(const QByteArray& bytes, Feed feed = Feed::AtOnce);
    // Sends one chunk and lets the reader take it.
    void sendChunk(const QByteArray& bytes);

    std::vector<std::unique_ptr<HttpRequest>> requests;
    int errors = 0;
    QTcpSocket* serverSocket() const { return m_pair.server.get(); }

private:
    LoopbackPair m_pair;
    std::unique_ptr<http_server_core_impl::HttpRequestStreamReader> m_reader;
};

// Points the system's temporary folder (TMPDIR) at a fresh folder while it
// lives, so tests can count the temporary files a reader leaves.
class PrivateTempDir
{
public:
    PrivateTempDir();
    ~PrivateTempDir();
    QString path() const { return m_dir.path(); }
    // Names of the files in the folder, named or held open without a name.
    QStringList files() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

struct PemPair
{
    QByteArray certificate;
    QByteArray key;
};

// An RSA 2048 self-signed certificate for 127.0.0.1 and its key, made once
// per process by the openssl tool.
const PemPair& testPemPair();

// A multipart/form-data body of the given parts (name, file name, content)
// with boundary b, as a browser writes it.
QByteArray multipartBody(
    const QByteArray& boundary, const std::vector<std::tuple<QByteArray, QByteArray, QByteArray>>& parts);

// The whole content of a part's file.
QByteArray partContent(const HttpMultipartFormPart& part);
