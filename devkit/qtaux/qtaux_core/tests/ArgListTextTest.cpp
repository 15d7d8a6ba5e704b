#include "HexBytes.h"
#include "serialization/ArgList.h"

#include <gtest/gtest.h>

namespace {

TEST(ArgListText, ItemTexts)
{
    struct Case
    {
        const char* bytes;
        const char* text;
    } cases[] = {
        { "", "ArgList[]" },
        { "01 01 06 fe ff ff ff 1a 03 00 00 00 61 62 63", "ArgList[Bool:true, Int32:-2, String[abc]]" },
        { "01 00", "ArgList[Bool:false]" },
        { "02 ff 03 ff", "ArgList[Int8:-1, UInt8:255]" },
        { "04 00 80 05 ff ff", "ArgList[Int16:-32768, UInt16:65535]" },
        { "07 ff ff ff ff", "ArgList[UInt32:4294967295]" },
        { "08 00 00 00 00 00 00 00 80", "ArgList[Int64:-9223372036854775808]" },
        { "09 ff ff ff ff ff ff ff ff", "ArgList[UInt64:18446744073709551615]" },
        { "0b f1 d4 c8 53 fb 21 09 40", "ArgList[Double:3.14159]" }, // 3.14159265
        { "0b 00 00 00 00 00 00 00 00", "ArgList[Double:0]" },
        { "0b 40 8c b5 78 1d af 15 44", "ArgList[Double:1e+20]" },
        { "0a cd cc cc 3d", "ArgList[Float:0.1]" },
        { "0e 00 00 00 00", "ArgList[Int16List(0)[]]" },
        { "0e 07 00 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00",
            "ArgList[Int16List(7)[1, 2, 3, 4, 5, 6, 7]]" },
        { "0e 08 00 00 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00",
            "ArgList[Int16List(8)[1, 2, 3 .. 6, 7, 8]]" },
        { "0c 02 00 00 00 ff 01 0d 02 00 00 00 ff 01", "ArgList[Int8List(2)[-1, 1], UInt8List(2)[255, 1]]" },
        { "0f 01 00 00 00 ff ff 10 01 00 00 00 ff ff ff ff 11 01 00 00 00 ff ff ff ff",
            "ArgList[UInt16List(1)[65535], Int32List(1)[-1], UInt32List(1)[4294967295]]" },
        { "12 01 00 00 00 ff ff ff ff ff ff ff ff 13 01 00 00 00 ff ff ff ff ff ff ff ff",
            "ArgList[Int64List(1)[-1], UInt64List(1)[18446744073709551615]]" },
        { "14 02 00 00 00 00 00 c0 3f cd cc cc 3d 15 01 00 00 00 40 8c b5 78 1d af 15 44",
            "ArgList[FloatList(2)[1.5, 0.1], DoubleList(1)[1e+20]]" },
        { "18 02 00 00 00 ff 01", "ArgList[ByteArray(2)[-1, 1]]" },
        { "18 00 00 00 00", "ArgList[ByteArray(0)[]]" },
        { "18 0a 00 00 00 00 01 02 03 04 05 06 07 08 09", "ArgList[ByteArray(10)[0, 1, 2 .. 7, 8, 9]]" },
        { "16 02 00 00 00 01 01 06 05 00 00 00", "ArgList[ArgList[Bool:true], Int32:5]" },
        { "16 00 00 00 00", "ArgList[ArgList[]]" },
        { "22 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00", "ArgList[Rect[1, 2, 3x4]]" },
        { "1c 05 00 00 00 fa ff ff ff", "ArgList[Point[5, -6]]" },
        { "1e 80 02 00 00 e0 01 00 00", "ArgList[Size[640, 480]]" },
        { "1b 02 00 00 00 01 00 00 00 61 01 00 00 00 62", "ArgList[StringList[a, b]]" },
        { "1b ff ff ff ff", "ArgList[StringList[]]" },
        { "1a 00 00 00 00", "ArgList[String[]]" },
        // Strings are shown as they are: no quotes, no escaping.
        { "1a 04 00 00 00 61 2c 20 5d", "ArgList[String[a, ]]]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ArgList list;
        ASSERT_TRUE(ArgList::fromByteArray(hex(c.bytes), &list));
        EXPECT_EQ(list.toString(), QString::fromUtf8(c.text));
    }
}

TEST(ArgListText, StringListShowsEveryString)
{
    QStringList strings;
    for (int i = 0; i < 12; ++i)
        strings.append(QString::number(i));
    ArgList list;
    list.append(strings);
    EXPECT_EQ(list.toString(), QStringLiteral("ArgList[StringList[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]]"));
}

// The names no item text shows: tags that never parse, and the fallback for
// a value beyond the table.
TEST(ArgListText, NamesOfTypesThatNeverParse)
{
    const std::pair<int, const char*> names[] = {
        { 0, "Invalid" },
        { 23, "BitArray" },
        { 25, "ByteArrayList" },
        { 29, "PointF" },
        { 31, "SizeF" },
        { 32, "Line" },
        { 33, "LineF" },
        { 35, "RectF" },
        { 36, "Invalid" },
        { 255, "Invalid" },
    };
    for (const auto& [value, name] : names)
        EXPECT_EQ(ArgList::typeName(ArgType(value)), QLatin1StringView(name)) << value;
}

} // namespace
