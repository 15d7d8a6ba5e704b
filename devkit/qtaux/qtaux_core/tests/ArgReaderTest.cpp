#include "serialization/ArgReader.h"
#include "HexBytes.h"

#include <gtest/gtest.h>

namespace {

TEST(ArgReader, ReadsEveryTypeInOrder)
{
    ArgList list;
    list.append(true);
    list.append(qint8(-8));
    list.append(qint16(-16));
    list.append(quint16(16));
    list.append(qint32(-32));
    list.append(quint32(32));
    list.append(qint64(-64));
    list.append(QByteArray("bytes"));
    list.append(QStringLiteral("text"));
    list.append(QList<qint16> { 1, 2 });
    list.append(QList<qint64> { 3 });
    list.append(QSize(4, 5));

    ArgReader reader(list.toByteArray());
    EXPECT_TRUE(reader.hasNext());
    EXPECT_EQ(reader.readBool(), true);
    EXPECT_EQ(reader.readInt8(), -8);
    EXPECT_EQ(reader.readInt16(), -16);
    EXPECT_EQ(reader.readUInt16(), 16);
    EXPECT_EQ(reader.readInt32(), -32);
    EXPECT_EQ(reader.readUInt32(), 32u);
    EXPECT_EQ(reader.readInt64(), -64);
    EXPECT_EQ(reader.readByteArray(), QByteArray("bytes"));
    EXPECT_EQ(reader.readString(), QStringLiteral("text"));
    EXPECT_EQ(reader.readInt16List(), (QList<qint16> { 1, 2 }));
    EXPECT_EQ(reader.readInt64List(), QList<qint64> { 3 });
    EXPECT_EQ(reader.readSize(), QSize(4, 5));
    EXPECT_FALSE(reader.hasError());
    EXPECT_FALSE(reader.hasNext());
}

TEST(ArgReader, FirstFailureSticks)
{
    // Past the end, then any later read: defaults and the first text kept.
    ArgList empty;
    ArgReader emptyReader(&empty);
    EXPECT_FALSE(emptyReader.hasNext());
    EXPECT_EQ(emptyReader.readInt32(), 0);
    EXPECT_EQ(emptyReader.errorText(), QStringLiteral("Cannot read qint32 by index 0"));
    EXPECT_EQ(emptyReader.readString(), QString());
    EXPECT_EQ(emptyReader.errorText(), QStringLiteral("Cannot read qint32 by index 0"));

    // A type mismatch does not move the index and does not convert.
    const QByteArray int32Five = hex("06 05 00 00 00");
    {
        ArgReader reader(int32Five);
        EXPECT_EQ(reader.readInt32(), 5);
        EXPECT_FALSE(reader.hasNext());
        EXPECT_FALSE(reader.hasError());
    }
    {
        ArgReader reader(int32Five);
        EXPECT_EQ(reader.readInt64(), 0);
        EXPECT_EQ(reader.errorText(), QStringLiteral("Cannot read qint64 by index 0"));
        EXPECT_EQ(reader.nextIndex(), 0);
        // Even the matching read is a no-op once failed.
        EXPECT_EQ(reader.readInt32(), 0);
        EXPECT_FALSE(reader.hasNext());
    }

    // The type texts name the value types, with the failing index.
    struct Case
    {
        std::function<void(ArgReader&)> read;
        const char* text;
    } cases[] = {
        { [](ArgReader& r) { r.readBool(); }, "Cannot read bool by index 1" },
        { [](ArgReader& r) { r.readInt8(); }, "Cannot read qint8 by index 1" },
        { [](ArgReader& r) { r.readInt16(); }, "Cannot read qint16 by index 1" },
        { [](ArgReader& r) { r.readUInt16(); }, "Cannot read quint16 by index 1" },
        { [](ArgReader& r) { r.readUInt32(); }, "Cannot read quint32 by index 1" },
        { [](ArgReader& r) { r.readByteArray(); }, "Cannot read QByteArray by index 1" },
        { [](ArgReader& r) { r.readString(); }, "Cannot read QString by index 1" },
        { [](ArgReader& r) { r.readInt16List(); }, "Cannot read QList<qint16> by index 1" },
        { [](ArgReader& r) { r.readInt64List(); }, "Cannot read QList<qint64> by index 1" },
        { [](ArgReader& r) { r.readSize(); }, "Cannot read QSize by index 1" },
    };
    const QByteArray twoInt32 = hex("06 05 00 00 00 06 06 00 00 00");
    for (const Case& c : cases) {
        ArgReader reader(twoInt32);
        reader.readInt32();
        c.read(reader);
        EXPECT_EQ(reader.errorText(), QLatin1StringView(c.text));
    }
}

TEST(ArgReader, UnparsableBytesFailAtOnce)
{
    ArgReader reader(hex("06 01"));
    EXPECT_TRUE(reader.hasError());
    EXPECT_EQ(reader.errorText(), QStringLiteral("Cannot create ArgList from QByteArray"));
    EXPECT_FALSE(reader.hasNext());
    EXPECT_EQ(reader.readInt32(), 0);
    // The invalid size, not 0 x 0.
    EXPECT_EQ(reader.readSize(), QSize(-1, -1));
    EXPECT_EQ(reader.errorText(), QStringLiteral("Cannot create ArgList from QByteArray"));

    ArgReader noList(static_cast<const ArgList*>(nullptr));
    EXPECT_FALSE(noList.hasNext());
    EXPECT_FALSE(noList.readBool());
    EXPECT_EQ(noList.errorText(), QStringLiteral("Cannot read bool by index 0"));
}

TEST(ArgReader, TextForm)
{
    ArgList list;
    list.append(true);
    ArgReader reader(&list);
    EXPECT_EQ(reader.toString(),
        QStringLiteral("ArgReader[m_args=ArgList[Bool:true], m_nextIndex=0, m_errorText=]"));
    reader.readInt8();
    EXPECT_EQ(reader.toString(),
        QStringLiteral("ArgReader[m_args=ArgList[Bool:true], m_nextIndex=0, m_errorText=Cannot read qint8 by "
                       "index 0]"));
    ArgReader noList(static_cast<const ArgList*>(nullptr));
    EXPECT_EQ(noList.toString(), QStringLiteral("ArgReader[m_args=nullptr, m_nextIndex=0, m_errorText=]"));
}

} // namespace
