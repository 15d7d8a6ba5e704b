// The commands the README gives a new user, run as they stand against the
// real executable: the first administrator's password taken from the log,
// the Web API's curl examples with each form of authentication, and the
// commands that set a password or create the first administrator.
#include "ServerProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString ReadmePath = QStringLiteral(HALVET_SOURCE_DIR "/README.md");
const QString ReadmePort = QStringLiteral("127.0.0.1:45100");

// The code blocks (runs of indented lines, without their indentation) of
// the README section whose heading is `heading`.
QList<QStringList> codeBlocksOfSection(const QString& heading)
{
    QFile file(ReadmePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> blocks;
    bool inSection = false;
    bool inBlock = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("## ")))
            inSection = line == QLatin1String("## ") + heading;
        const bool isCode = inSection && line.startsWith(QLatin1String("    "));
        if (isCode && !inBlock)
            blocks.append(QStringList());
        if (isCode)
            blocks.last().append(line.mid(4));
        inBlock = isCode;
    }
    return blocks;
}

// The lines of the blocks that hold `text`.
QStringList codeLinesOfBlocksWith(const QString& heading, const QString& text)
{
    QStringList lines;
    for (const QStringList& block : codeBlocksOfSection(heading)) {
        if (!block.filter(text).isEmpty())
            lines += block;
    }
    return lines;
}

// The arguments a README line "./run.sh ..." gives the server, split as the
// shell splits them (single quotes only, as the README writes them).
QStringList runShArguments(const QString& line)
{
    QStringList arguments;
    static const QRegularExpression word(QStringLiteral("'([^']*)'|(\\S+)"));
    auto it = word.globalMatch(line.mid(QStringLiteral("./run.sh").size()));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        arguments.append(match.captured(1).isNull() ? match.captured(2) : match.captured(1));
    }
    return arguments;
}

// Runs a bash script in `folder` to its end; its exit code, and its output
// in `output`.
int runBash(const QString& folder, const QString& script, QString* output)
{
    QProcess bash;
    bash.setWorkingDirectory(folder);
    bash.setProcessChannelMode(QProcess::MergedChannels);
    bash.start(QStringLiteral("bash"), { QStringLiteral("-c"), script });
    if (!bash.waitForFinished(ServerProcess::WaitLimitMillis))
        bash.kill();
    *output = QString::fromUtf8(bash.readAll());
    return bash.exitStatus() == QProcess::NormalExit ? bash.exitCode() : -1;
}

// Every curl of the script fails on an HTTP error, gives up after a while
// and says why.
const QString CurlPrelude
    = QStringLiteral("set -euo pipefail\n"
                     "curl() { command curl --fail --show-error --max-time 60 \"$@\"; }\n");

class ReadmeExamplesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_port = freeLoopbackPort();
        ASSERT_NE(m_port, 0);
    }

    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QStringList listen() const { return { QStringLiteral("--listen"), address() }; }

    // A login of `user` with `password` through the Web API; the answer's
    // body, empty on failure.
    QString login(const QString& user, const QString& password)
    {
        QString output;
        const QString script = CurlPrelude
            + QStringLiteral(
                "curl -sk -d '{\"userName\":\"%1\",\"password\":\"%2\"}' https://%3/api/v1/login")
                  .arg(user, password, address());
        return runBash(m_folder.path(), script, &output) == 0 ? output : QString();
    }

    QTemporaryDir m_folder;
    quint16 m_port = 0;
};

TEST_F(ReadmeExamplesTest, TheWebApiExamplesWorkWithThePasswordFromTheLog)
{
    // The shell blocks: the event channel's example is JSON.
    const QStringList lines = codeLinesOfBlocksWith(QStringLiteral("The Web API"), QStringLiteral("curl "));
    const QStringList curls = lines.filter(QStringLiteral("curl "));
    ASSERT_GE(curls.size(), 3) << "the README's Web API section lost its examples";
    for (const QString& form :
        { QStringLiteral("-b cookies.txt"), QStringLiteral("Bearer"), QStringLiteral("-u ") })
        EXPECT_FALSE(curls.filter(form).isEmpty()) << "no example authenticates with " << form.toStdString();

    ServerProcess server(m_folder.path());
    server.start(listen());
    ASSERT_TRUE(server.waitUntilRunning()) << server.output().toStdString();
    // The line the README tells the reader to look for; the default content
    // is made as the start's last step.
    server.waitForOutput(QStringLiteral("Password of the default account \"alice\""));
    static const QRegularExpression passwordLine(
        QStringLiteral("Password of the default account \"admin\" is \"([^\"]+)\" - shown only this once"));
    const QRegularExpressionMatch match = passwordLine.match(server.output());
    ASSERT_TRUE(match.hasMatch()) << server.output().toStdString();
    const QString password = match.captured(1);

    ASSERT_TRUE(QFile::copy(ReadmePath, m_folder.filePath(QStringLiteral("README.md"))));
    QString script = CurlPrelude;
    for (QString line : lines) {
        if (line.startsWith(QLatin1String("PASSWORD=")))
            line = QStringLiteral("PASSWORD='%1'").arg(password);
        script += line.replace(ReadmePort, address()) + QLatin1Char('\n');
    }
    QString output;
    ASSERT_EQ(runBash(m_folder.path(), script, &output), 0) << script.toStdString() << output.toStdString();
    // What the examples posted and shared is in the room they name.
    ASSERT_EQ(runBash(m_folder.path(),
                  CurlPrelude
                      + QStringLiteral(
                          "curl -sk -u 'admin:%1' 'https://%2/api/v1/rooms/3/messages?direction=forward'")
                            .arg(password, address()),
                  &output),
        0)
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\"text\": \"Hello from curl\""))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\"fileName\": \"README.md\""))) << output.toStdString();

    server.sendSignal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0);
}

TEST_F(ReadmeExamplesTest, TheFirstAdministratorCommandsSetThePasswordTheyName)
{
    const QStringList lines
        = codeLinesOfBlocksWith(QStringLiteral("The first administrator"), QStringLiteral("./run.sh"));
    const QStringList change = lines.filter(QStringLiteral("./run.sh --change-password"));
    const QStringList create = lines.filter(QStringLiteral("./run.sh --storage-dir"));
    ASSERT_EQ(change.size(), 1);
    ASSERT_EQ(create.size(), 1);

    struct Case
    {
        QString line;
        // The README runs it after a first start that made the default
        // accounts, not on a new storage folder.
        bool afterFirstStart;
    };
    const Case cases[] = { { change.constFirst(), true }, { create.constFirst(), false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const QStringList arguments = runShArguments(c.line);
        const qsizetype user = arguments.indexOf(QStringLiteral("--username")) + 1;
        const qsizetype password = arguments.indexOf(QStringLiteral("--password")) + 1;
        ASSERT_GT(user, 0);
        ASSERT_GT(password, 0);
        if (c.afterFirstStart) {
            ServerProcess first(m_folder.path());
            first.start(listen());
            ASSERT_TRUE(first.waitUntilRunning()) << first.output().toStdString();
            first.sendSignal(SIGTERM);
            ASSERT_EQ(first.waitForExit(), 0);
        }
        ServerProcess server(m_folder.path());
        server.start(listen() + arguments);
        ASSERT_TRUE(server.waitUntilRunning()) << server.output().toStdString();
        EXPECT_TRUE(
            login(arguments.at(user), arguments.at(password)).contains(QStringLiteral("\"userSessionId\"")));
        // Passwords are shown only by the start that made them; a first
        // start that creates the administrator makes no default accounts.
        EXPECT_FALSE(server.output().contains(QStringLiteral("Password of the default account")))
            << server.output().toStdString();
        server.sendSignal(SIGTERM);
        EXPECT_EQ(server.waitForExit(), 0);
    }
}

} // namespace
