/*
 * Checks the typing, camera snapshot and checksum progress broadcasts, which carry no request id
 * and start with Int64 ids. The tests compare argument lists, round trips and text forms. They
 * also show which bodies parse to a null broadcast with a single wrong-args line, and that a large
 * snapshot still goes out uncompressed.
 */
#include "AttachmentChecksumCalculationProgressBroadcast.h"
#include "CameraSnapshotBroadcast.h"
#include "TypingStateBroadcast.h"

#include "MessageChecks.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace client_server_protocol;

// The edited message's id is the one optional item: written only when a
// message is named, read only from a list of more than three items.
TEST(TypingStateBroadcastTest, OptionalEditingId)
{
    // Without an edited message the id is -1 and is left out, so only three items are written.
    const TypingStateBroadcast plain(8, 77, true);
    EXPECT_EQ(plain.editingTextMessageId(), -1);
    EXPECT_EQ(plain.toArgs(), argsOf(qint64(8), qint64(77), true));
    const TypingStateBroadcast plainRead = roundTrip(plain);
    EXPECT_FALSE(plainRead.isNull());
    EXPECT_EQ(plainRead.editingTextMessageId(), -1);
    EXPECT_EQ(plainRead.toString(),
        "TypingStateBroadcast[m_userId=8, m_roomId=77, m_isTyping=true, m_editingTextMessageId=-1]");

    // With an id of 42, a fourth Int64 item is written and read back unchanged.
    const TypingStateBroadcast editing(8, 77, false, 42);
    EXPECT_EQ(editing.toArgs(), argsOf(qint64(8), qint64(77), false, qint64(42)));
    EXPECT_EQ(roundTrip(editing).editingTextMessageId(), 42);
    EXPECT_EQ(roundTrip(editing).toArgs(), editing.toArgs());

    // A fifth item is ignored.
    const Parsed<TypingStateBroadcast> five
        = parse<TypingStateBroadcast>(argsOf(qint64(8), qint64(77), true, qint64(42), QString("x")));
    EXPECT_FALSE(five.message.isNull());
    EXPECT_EQ(five.message.editingTextMessageId(), 42);
    EXPECT_TRUE(five.lines.isEmpty());
}

TEST(TypingStateBroadcastTest, RefusedLists)
{
    // A fourth item of the wrong type, a non-Bool typing flag or a missing flag each refuse the
    // list.
    const QList<ArgList> lists = {
        argsOf(qint64(8), qint64(77), true, QByteArray("42")),
        argsOf(qint64(8), qint64(77), true, qint32(42)),
        argsOf(qint64(8), qint64(77), qint8(1)),
        argsOf(qint64(8), qint64(77)),
    };
    for (const ArgList& args : lists) {
        const Parsed<TypingStateBroadcast> read = parse<TypingStateBroadcast>(args);
        EXPECT_TRUE(read.message.isNull()) << qPrintable(args.toString());
        EXPECT_EQ(read.message.toString(), "TypingStateBroadcast[Null]");
        // A refused broadcast reports 0 as its editing id, unlike the -1 of one constructed
        // without an id.
        EXPECT_EQ(read.message.editingTextMessageId(), 0);
        EXPECT_EQ(read.lines, QStringList { wrongArgsLine(args) });
    }
}

TEST(CameraSnapshotBroadcastTest, RawAndLengthOnly)
{
    // 2 * 1024 * 1024 = 2097152 zero bytes, the size printed in the text form.
    const QByteArray image(2 * 1024 * 1024, '\0');
    const CameraSnapshotBroadcast broadcast(8, image);
    EXPECT_EQ(broadcast.toString(),
        "CameraSnapshotBroadcast[m_userId=8, m_cameraSnapshotImageData.size()=2097152]");
    // Even with compression allowed, the bytes are the type id 51 in little-endian form followed
    // by the plain argument list. So this large, highly compressible body is sent as is.
    const QByteArray bytes = broadcast.toByteArray(true);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData()), quint16(51));
    EXPECT_EQ(bytes.mid(2), broadcast.toArgs().toByteArray());
    EXPECT_EQ(roundTrip(broadcast).cameraSnapshotImageData(), image);

    // With only the user id the image item is missing and the body is refused.
    const ArgList noImage = argsOf(qint64(8));
    const Parsed<CameraSnapshotBroadcast> refused = parse<CameraSnapshotBroadcast>(noImage);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.message.toString(), "CameraSnapshotBroadcast[Null]");
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(noImage) });
}

// Zero progress that was sent as such is a broadcast; only a failed parse is
// the null one.
TEST(AttachmentChecksumCalculationProgressBroadcastTest, ZeroIsNotNull)
{
    // Both ids zero still form a valid broadcast, so zero values are not read as null.
    const Parsed<AttachmentChecksumCalculationProgressBroadcast> zero
        = parse<AttachmentChecksumCalculationProgressBroadcast>(argsOf(qint64(0), qint64(0)));
    EXPECT_FALSE(zero.message.isNull());
    EXPECT_EQ(zero.message.toString(),
        "AttachmentChecksumCalculationProgressBroadcast[m_attachmentId=0, m_numberOfBytesDone=0]");

    const AttachmentChecksumCalculationProgressBroadcast progress(40, 65536);
    EXPECT_EQ(progress.toArgs(), argsOf(qint64(40), qint64(65536)));
    EXPECT_EQ(roundTrip(progress).numberOfBytesDone(), 65536);

    // The byte count must be an Int64. An Int32 in its place refuses the body with one wrong-args
    // line.
    const ArgList int32Done = argsOf(qint64(40), qint32(65536));
    const Parsed<AttachmentChecksumCalculationProgressBroadcast> refused
        = parse<AttachmentChecksumCalculationProgressBroadcast>(int32Done);
    EXPECT_TRUE(refused.message.isNull());
    EXPECT_EQ(refused.message.toString(), "AttachmentChecksumCalculationProgressBroadcast[Null]");
    EXPECT_EQ(refused.lines, QStringList { wrongArgsLine(int32Done) });
}
