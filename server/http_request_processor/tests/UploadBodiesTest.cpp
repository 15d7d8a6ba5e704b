// Multipart upload bodies as the Web API takes them: bounded by the route
// (large for uploads, small for JSON routes), read part by part without
// holding up other clients, and refused with a status that names the bound
// they pass.
#include "WebApiTestSupport.h"

#include "AttachmentEngine.h"
#include "RoomEngine.h"
#include "StorageCache.h"
#include "TextMessageEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <iostream>

using namespace web_api_test;

namespace {

class UploadBodiesTest : public WebApiFixture
{
protected:
    void SetUp() override
    {
        WebApiFixture::SetUp();
        // Over the storage cache, as the server runs.
        m_engine->close();
        m_engine->open([](Storage* plain) -> Storage* { return StorageCache::create(plain); });
        m_alice = addUser(QStringLiteral("alice"), QStringLiteral("pw"));
        m_roomId = addPublicRoom(QStringLiteral("team"), { m_alice });
        startServer();
        m_session = login(QStringLiteral("alice"), QStringLiteral("pw"));
        ASSERT_FALSE(m_session.isEmpty());
    }

    CurlReply post(const QString& path, const QStringList& forms)
    {
        return postForms(m_session, path, forms);
    }

    // Runs many_parts.py with `parts` file parts; its output lines by their
    // first word.
    QMap<QString, QStringList> manyParts(int parts)
    {
        ScriptRun script(scriptPath("many_parts.py"),
            { QStringLiteral("127.0.0.1"), QString::number(m_port), QString::fromLatin1(m_session),
                QString::number(m_roomId), QString::number(parts),
                QString::number(QCoreApplication::applicationPid()) });
        EXPECT_FALSE(script.waitForLine(QStringLiteral("BODY"), 110000).isNull())
            << script.diagnostics().toStdString();
        QMap<QString, QStringList> lines;
        for (const QString& line : script.lines()) {
            QStringList words = line.split(QLatin1Char(' '));
            const QString key = words.takeFirst();
            lines.insert(key, words);
        }
        return lines;
    }

    qint64 m_alice = 0;
    qint64 m_roomId = 0;
    QByteArray m_session;
};

// The same 2 MB multipart body is taken by the upload routes and refused on
// its head by a JSON route, whose bodies are small.
TEST_F(UploadBodiesTest, UploadRoutesTakeLargeMultipartBodiesJsonRoutesDoNot)
{
    QByteArray bytes(2 * 1000 * 1000, '\0');
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    const QString path = m_dir.filePath(QStringLiteral("big.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const QString message = QStringLiteral("m={\"content\":\"big\"};type=application/json");

    const CurlReply shared
        = post(QStringLiteral("share-files?rid=%1").arg(m_roomId), { message, "f=@" + path });
    EXPECT_EQ(shared.status, 200) << shared.body.toStdString();
    const TextMessageSet posted
        = engine()->textMessageEngine()->textMessagesAfterTextMessageId(m_roomId, 0, 10);
    ASSERT_EQ(posted.size(), 1);
    const qint64 messageId = posted.textMessages().first().textMessageId();
    const QList<Attachment> attachments
        = engine()->attachmentEngine()->attachmentsByTextMessageId(messageId).attachments();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments.first().fileSize(), bytes.size());

    const CurlReply attached
        = post(QStringLiteral("messages/%1/attachments").arg(messageId), { "f=@" + path });
    EXPECT_EQ(attached.status, 200) << attached.body.toStdString();

    const CurlReply refused
        = post(QStringLiteral("rooms/%1/messages").arg(m_roomId), { message, "f=@" + path });
    EXPECT_EQ(refused.status, 413) << refused.body.toStdString();
    EXPECT_EQ(engine()->textMessageEngine()->textMessagesAfterTextMessageId(m_roomId, 0, 10).size(), 1);
}

// A body of more parts than a request may have is answered 413 with the
// bound in its text, and nothing of it is posted.
TEST_F(UploadBodiesTest, PartsBeyondTheBoundAreRefusedNamingIt)
{
    const QMap<QString, QStringList> lines = manyParts(1000);
    EXPECT_EQ(lines.value(QStringLiteral("UPLOAD")).value(0), QStringLiteral("413"));
    EXPECT_TRUE(
        lines.value(QStringLiteral("BODY")).join(' ').contains(QStringLiteral("more than 1000 parts")))
        << lines.value(QStringLiteral("BODY")).join(' ').toStdString();
    EXPECT_TRUE(engine()->textMessageEngine()->textMessagesAfterTextMessageId(m_roomId, 0, 10).isEmpty());
}

} // namespace

namespace {

// Another client's request meanwhile, counted without the waits of the
// probe and of the server's main thread for a CPU: answered at most this
// much later than twice the slowest quiet answer (the machine's own noise).
// A body read in one turn held it up 200 ms.
constexpr double ProbeSlackMillis = 100;

// 900 one-byte files in one share are all stored, in time growing with
// their number, while another client's requests keep being answered.
TEST_F(UploadBodiesTest, ManyPartsAreStoredLinearlyWithoutHoldingUpOtherClients)
{
    const QMap<QString, QStringList> few = manyParts(100);
    ASSERT_EQ(few.value(QStringLiteral("UPLOAD")).value(0), QStringLiteral("200"));
    const QMap<QString, QStringList> many = manyParts(900);
    ASSERT_EQ(many.value(QStringLiteral("UPLOAD")).value(0), QStringLiteral("200"))
        << many.value(QStringLiteral("BODY")).join(' ').toStdString();
    const double fewMillis = few.value(QStringLiteral("UPLOAD")).value(1).toDouble();
    const double manyMillis = many.value(QStringLiteral("UPLOAD")).value(1).toDouble();
    const double quietMax = many.value(QStringLiteral("QUIET")).value(1).toDouble();
    const double busyMax = many.value(QStringLiteral("BUSY")).value(1).toDouble();
    std::cout << "100 parts in " << fewMillis << " ms, 900 in " << manyMillis << " ms; another client's "
              << "slowest answer " << busyMax << " ms (quiet " << quietMax << " ms)" << std::endl;

    // Nine times the parts take not much more than nine times as long.
    EXPECT_LT(manyMillis, 2 * 9 * fewMillis + 1000);
    EXPECT_LT(busyMax, 2 * quietMax + ProbeSlackMillis);

    const TextMessageSet posted
        = engine()->textMessageEngine()->textMessagesAfterTextMessageId(m_roomId, 0, 10);
    ASSERT_EQ(posted.size(), 2);
    const qint64 messageId = posted.textMessages().last().textMessageId();
    EXPECT_EQ(engine()->attachmentEngine()->attachmentsByTextMessageId(messageId).size(), 900);
}

} // namespace
