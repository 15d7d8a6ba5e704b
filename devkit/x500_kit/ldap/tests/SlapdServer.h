#pragma once

// A private OpenLDAP server for the tests and the benchmark: slapd started
// by the caller, unprivileged, on 127.0.0.1 on free ports (plain and LDAPS
// with a self-signed certificate), from a generated configuration with an
// mdb database in a temporary folder. Stopped and removed by stop() or the
// destructor.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class SlapdServer
{
public:
    struct Options
    {
        // Entries uid=bulkN,ou=bulk,<base> (N from 0), each with a
        // description of descriptionSize bytes.
        int bulkEntries = 0;
        int descriptionSize = 16;
        // Size of the jpegPhoto of uid=photo,ou=people,<base>; 0 for none.
        int photoSize = 0;
        // Further LDIF records, each ended by an empty line.
        QByteArray extraLdif;
        // A global size limit ("sizelimit" in the configuration); it binds
        // every DN but the root DN. 0 keeps the server's default.
        int sizeLimit = 0;
    };

    static constexpr const char* kBaseDn = "dc=example,dc=com";
    static constexpr const char* kAdminDn = "cn=admin,dc=example,dc=com";
    static constexpr const char* kAdminPassword = "secret";
    // A plain user: the server's default limits (500 entries) apply to it.
    static constexpr const char* kReaderDn = "uid=reader,ou=people,dc=example,dc=com";
    static constexpr const char* kReaderPassword = "readerpw";

    SlapdServer() = default;
    ~SlapdServer();
    SlapdServer(const SlapdServer&) = delete;
    SlapdServer& operator=(const SlapdServer&) = delete;

    // Writes the configuration and the data, starts slapd and waits until it
    // accepts connections. False with *error set when anything fails.
    bool start(const Options& options, QString* error);
    // Stops slapd (SIGTERM, then SIGKILL) and waits for its end.
    void stop();
    // Ends slapd at once (SIGKILL): a server that dies mid-operation.
    void kill();

    quint16 port() const { return m_port; }
    quint16 tlsPort() const { return m_tlsPort; }
    qint64 pid() const;
    // The uid=photo entry's jpegPhoto value.
    const QByteArray& photo() const { return m_photo; }
    QString ldapUrl() const;

    // Runs a tool with arguments; its exit code, standard output in *out and
    // standard error in *err. -1 when it cannot start or takes over 5 min.
    static int runTool(
        const QString& program, const QStringList& arguments, QByteArray* out, QByteArray* err = nullptr);

    // One LDIF line "name: value", or "name:: base64" for a value LDIF
    // cannot carry as it is.
    static QByteArray ldifLine(const QByteArray& name, const QByteArray& value);

private:
    bool writeFiles(const Options& options, QString* error);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    QByteArray m_photo;
};
