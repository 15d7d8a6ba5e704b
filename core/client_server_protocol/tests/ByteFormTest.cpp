#include "LoginRequest.h"
#include "ServerErrorEvent.h"

#include "ProbeMessage.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using namespace client_server_protocol;

namespace {

// An explanation whose String item makes a body of `bodySize` bytes (a tag
// byte and a 4-byte length in front of the text).
ServerErrorEvent eventWithBodySize(qsizetype bodySize)
{
    return ServerErrorEvent(QString(bodySize - 5, QLatin1Char('e')));
}

QByteArray uncompressed(const NetworkMessage& message)
{
    const QByteArray type
        = QByteArray::fromHex(message.type() == NetworkMessageType::ServerErrorEvent ? "4600" : "");
    return type + message.toArgs().toByteArray();
}

} // namespace

TEST(ByteFormTest, PlainFormIsTypeAndBody)
{
    // Type 7, then Int32 3, "jdoe", "pw", Int8 1, "", Bool true.
    const LoginRequest login(3, "jdoe", "pw", ClientType::Windows, "", true);
    const QByteArray expected = QByteArray::fromHex("0700"
                                                    "0603000000"
                                                    "1a040000006a646f65"
                                                    "1a020000007077"
                                                    "0201"
                                                    "1a00000000"
                                                    "0101");
    EXPECT_EQ(login.toByteArray(false), expected);
    EXPECT_EQ(login.toByteArray(true), expected) << "short bodies are never compressed";

    // An empty body leaves the two bytes of the type id.
    EXPECT_EQ(ProbeMessage(NetworkMessageType::DataSyncRequiredEvent).toByteArray(true),
        QByteArray::fromHex("4500"));
    // Ids above 255 are little-endian too.
    EXPECT_EQ(
        ProbeMessage(NetworkMessageType::UdpPingResponse).toByteArray(false), QByteArray::fromHex("7e01"));
}

TEST(ByteFormTest, CompressesOnlyBodiesLongerThan256Bytes)
{
    const ServerErrorEvent at256 = eventWithBodySize(256);
    ASSERT_EQ(at256.toArgs().toByteArray().size(), 256);
    EXPECT_EQ(at256.toByteArray(true), uncompressed(at256));

    const ServerErrorEvent at257 = eventWithBodySize(257);
    const QByteArray compressed = at257.toByteArray(true);
    EXPECT_EQ(compressed.left(4), QByteArray::fromHex("007f4600"));
    EXPECT_EQ(compressed.mid(4), qCompress(at257.toArgs().toByteArray(), -1));
    EXPECT_EQ(at257.toByteArray(false), uncompressed(at257)) << "compression not allowed";

    // Media types are never compressed, whatever their size.
    ArgList frame;
    frame.append(QByteArray(4000, 'v'));
    const ProbeMessage video(NetworkMessageType::VideoFrameEvent, frame);
    EXPECT_EQ(video.toByteArray(true), QByteArray::fromHex("7c01") + frame.toByteArray());
}

// Expected bytes computed with Python's zlib, level -1:
//   body = String item of the text; b"\x00\x7f" + type (LE) +
//   len(body) (BE, 4 bytes) + zlib.compress(body, -1)
TEST(ByteFormTest, CompressedFormMatchesZlibGoldens)
{
    const QString text = QStringLiteral(
        "Message 4711 was refused: the user is not a member of room 'Quarterly planning'. "
        "Message 4711 was refused: the user is not a member of room 'Quarterly planning'. "
        "Message 4711 was refused: the user is not a member of room 'Quarterly planning'. Message 4");
    ASSERT_EQ(text.size(), 252);
    EXPECT_EQ(ServerErrorEvent(text).toByteArray(true).toHex(),
        "007f460000000101789c93fac3c0c0e09b5a5c9c989eaa60626e68a8509e58ac50949a565a9c9a62a5509291aa0064152964"
        "162be4e59728242ae4a6e62601f9f9690a45f9f9b90aea81a5894525a94539950a05398979799979e9ea7a0a43c84000f657"
        "581b");

    const LoginRequest login(3, QStringLiteral("Юлия Петрова-Сидоренко ").repeated(12),
        "correct horse battery staple", ClientType::Windows, "device-token-0123456789abcdef", true);
    EXPECT_EQ(login.toByteArray(true).toHex(),
        "007f070000000255789c63636660609062616260b8b0eec2ee0b3b2ef62b5c987f61ebc5a68b0d17f65dd8746183ee858517"
        "765cd872611f5060eb85bd17765dd8a730aa74982a959201a686e4fca2a2d4e412858cfca2e25485a4c49292d4a24a85e292"
        "c4829c5426462959a09294d4b2cce454dd92fcecd43c5d03432363135333730bcbc4a4e494d434464600aff57d7f");
}
