/*
 * Builds and runs a throwaway slapd. start() makes a temporary folder. writeFiles() then creates a
 * self-signed key and certificate, a slapd.conf and an LDIF of base, reader, bulk and optional
 * photo entries, and loads the LDIF with slapadd. slapd then starts on two newly found loopback
 * ports and is polled until both accept TCP connections. stop() and kill() end the process, and
 * the folder is removed when m_dir is replaced or destroyed.
 */
#include "SlapdServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

// Listening on port 0 lets the OS pick a free loopback port. The server closes on return, so the
// port is only likely free, not reserved.
quint16 freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        return 0;
    }
    return server.serverPort();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // True only when every byte was written; a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

QByteArray SlapdServer::ldifLine(const QByteArray& name, const QByteArray& value)
{
    // A value is written plain only when it is non-empty, does not start with space, ':' or '<',
    // and is all printable ASCII. For example, "abc" stays plain, while " abc", an empty value or
    // one holding 0xFF goes to base64.
    bool plain = !value.isEmpty() && value.at(0) != ' ' && value.at(0) != ':' && value.at(0) != '<';
    for (char c : value) {
        if (quint8(c) < 0x20 || quint8(c) > 0x7E) {
            plain = false;
            break;
        }
    }
    if (plain) {
        return name + ": " + value + "\n";
    }
    return name + ":: " + value.toBase64() + "\n";
}

SlapdServer::~SlapdServer()
{
    stop();
}

int SlapdServer::runTool(
    const QString& program, const QStringList& arguments, QByteArray* out, QByteArray* err)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(30000)) {
        return -1;
    }
    // Closing stdin gives the tool end of input at once, so it cannot block reading it.
    process.closeWriteChannel();
    // 300000 ms is the 5-minute cap; on timeout the tool is killed and -1 returned.
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (out) {
        *out = process.readAllStandardOutput();
    }
    if (err) {
        *err = process.readAllStandardError();
    }
    // A crash gives -1 whatever exit code is reported.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool SlapdServer::writeFiles(const Options& options, QString* error)
{
    const QString dir = m_dir->path();
    QByteArray out;
    QByteArray err;
    // The key is written without a passphrase (-nodes), so slapd can load it with no prompt.
    if (runTool(QStringLiteral("openssl"),
            { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=ldap-test.invalid",
                "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem" },
            &out, &err)
        != 0) {
        *error = QStringLiteral("openssl failed: ") + QString::fromUtf8(err);
        return false;
    }
    // The mdb database folder must exist before slapadd writes into it.
    QDir().mkpath(dir + "/db");

    // The sizelimit line appears only for a positive limit. The ACLs let anonymous binds check
    // userPassword, hide it from everyone else, and make every other attribute readable by all.
    const QByteArray conf = QByteArray() + "include /etc/ldap/schema/core.schema\n"
        + "include /etc/ldap/schema/cosine.schema\n" + "include /etc/ldap/schema/inetorgperson.schema\n"
        + "modulepath /usr/lib/ldap\n" + "moduleload back_mdb\n" + "pidfile " + dir.toUtf8() + "/slapd.pid\n"
        + "argsfile " + dir.toUtf8() + "/slapd.args\n" + "TLSCertificateFile " + dir.toUtf8() + "/cert.pem\n"
        + "TLSCertificateKeyFile " + dir.toUtf8() + "/key.pem\n"
        + (options.sizeLimit > 0 ? "sizelimit " + QByteArray::number(options.sizeLimit) + "\n" : QByteArray())
        + "database mdb\n" + "maxsize 1073741824\n" + "suffix \"" + kBaseDn + "\"\n" + "rootdn \"" + kAdminDn
        + "\"\n" + "rootpw " + kAdminPassword + "\n" + "directory " + dir.toUtf8() + "/db\n"
        + "index objectClass eq\n" + "index uid eq\n"
        + "access to attrs=userPassword by self write by anonymous auth by * none\n"
        + "access to * by * read\n";
    if (!writeFile(dir + "/slapd.conf", conf)) {
        *error = QStringLiteral("cannot write slapd.conf");
        return false;
    }

    QByteArray ldif;
    ldif += "dn: dc=example,dc=com\nobjectClass: dcObject\nobjectClass: organization\n"
            "o: Example\ndc: example\n\n";
    ldif += "dn: ou=people,dc=example,dc=com\nobjectClass: organizationalUnit\nou: people\n\n";
    ldif += "dn: ou=bulk,dc=example,dc=com\nobjectClass: organizationalUnit\nou: bulk\n\n";
    ldif += "dn: ou=archive,dc=example,dc=com\nobjectClass: organizationalUnit\nou: archive\n\n";
    ldif += QByteArray("dn: ") + kReaderDn
        + "\nobjectClass: inetOrgPerson\nuid: reader\n"
          "cn: Reader\nsn: Reader\nmail: reader@example.com\n"
        + ldifLine("userPassword", kReaderPassword) + "\n";
    // Every bulk entry shares one description of descriptionSize 'd' bytes, 16 by default.
    const QByteArray description(options.descriptionSize, 'd');
    for (int i = 0; i < options.bulkEntries; ++i) {
        const QByteArray uid = "bulk" + QByteArray::number(i);
        ldif += "dn: uid=" + uid
            + ",ou=bulk,dc=example,dc=com\nobjectClass: inetOrgPerson\n"
              "uid: "
            + uid + "\ncn: Bulk " + QByteArray::number(i)
            + "\nsn: Bulk\n"
              "mail: "
            + uid + "@example.com\ndescription: " + description + "\n\n";
    }
    if (options.photoSize > 0) {
        m_photo.resize(options.photoSize);
        for (int i = 0; i < options.photoSize; ++i) {
            // The pattern is deterministic and starts with byte 0 at i = 0, so ldifLine always
            // encodes the photo as base64. Tests compare results against photo().
            m_photo[i] = char((i * 131 + i / 251) & 0xFF);
        }
        ldif += "dn: uid=photo,ou=people,dc=example,dc=com\nobjectClass: inetOrgPerson\n"
                "uid: photo\ncn: Photo\nsn: Photo\n"
            + ldifLine("jpegPhoto", m_photo) + "\n";
    }
    ldif += options.extraLdif;
    if (!writeFile(dir + "/data.ldif", ldif)) {
        *error = QStringLiteral("cannot write data.ldif");
        return false;
    }
    // -q is slapadd's quick mode. It loads the database directly while slapd is not yet running.
    if (runTool(QStringLiteral("slapadd"), { "-q", "-f", dir + "/slapd.conf", "-l", dir + "/data.ldif" },
            &out, &err)
        != 0) {
        *error = QStringLiteral("slapadd failed: ") + QString::fromUtf8(err);
        return false;
    }
    return true;
}

bool SlapdServer::start(const Options& options, QString* error)
{
    // Any earlier daemon is stopped first. Replacing m_dir then removes the old folder.
    stop();
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/halvet-slapd-XXXXXX");
    if (!m_dir->isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!writeFiles(options, error)) {
        return false;
    }
    // A port taken between the look-up and slapd's bind shows up as a start
    // failure; a few tries get past it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Both ports are looked up anew on each of the five tries. A failed look-up or equal ports
        // skip to the next try.
        m_port = freePort();
        m_tlsPort = freePort();
        if (m_port == 0 || m_tlsPort == 0 || m_port == m_tlsPort) {
            continue;
        }
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        // A test that crashes must not leave its slapd behind.
        m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // -d 0 keeps slapd in the foreground, so QProcess follows its life; -h lists the plain and
        // LDAPS listeners.
        m_process->start(QStringLiteral("slapd"),
            { "-d", "0", "-f", m_dir->path() + "/slapd.conf", "-h",
                QStringLiteral("ldap://127.0.0.1:%1/ ldaps://127.0.0.1:%2/").arg(m_port).arg(m_tlsPort) });
        if (!m_process->waitForStarted(30000)) {
            *error = QStringLiteral("slapd does not start: ") + m_process->errorString();
            m_process.reset();
            return false;
        }
        // Polls for up to 60 s, waiting up to 1 s per socket and 50 ms between rounds; slapd
        // exiting ends the loop early.
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
            QTcpSocket plain;
            QTcpSocket tls;
            plain.connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
            tls.connectToHost(QHostAddress(QHostAddress::LocalHost), m_tlsPort);
            if (plain.waitForConnected(1000) && tls.waitForConnected(1000)) {
                return true;
            }
            QThread::msleep(50);
        }
        // slapd's merged output becomes the error text. stop() then clears the process before the
        // next try.
        m_process->waitForFinished(1000);
        *error = QStringLiteral("slapd did not listen: ") + QString::fromUtf8(m_process->readAll());
        stop();
    }
    // Reached after five tries. *error holds the last slapd failure, if a try got that far.
    return false;
}

void SlapdServer::stop()
{
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            // SIGTERM first; SIGKILL only when slapd is still running after 20 s.
            m_process->terminate();
            if (!m_process->waitForFinished(20000)) {
                m_process->kill();
                m_process->waitForFinished(20000);
            }
        }
        m_process.reset();
    }
}

void SlapdServer::kill()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Unlike stop(), m_process and the folder are kept; a later stop() or the destructor
        // resets them.
        m_process->kill();
        m_process->waitForFinished(20000);
    }
}

qint64 SlapdServer::pid() const
{
    return m_process ? m_process->processId() : 0;
}

QString SlapdServer::ldapUrl() const
{
    return QStringLiteral("ldap://127.0.0.1:%1").arg(m_port);
}
