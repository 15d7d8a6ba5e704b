// The text form of ArgList: for people reading logs, never parsed back.
#include "serialization/ArgList.h"

#include <QtEndian>

#include <array>

namespace {

// Indexed by the tag's numeric value in typeName; this table holds 36 names.
constexpr std::array<const char*, 36> kTypeNames = {
    "Invalid",
    "Bool",
    "Int8",
    "UInt8",
    "Int16",
    "UInt16",
    "Int32",
    "UInt32",
    "Int64",
    "UInt64",
    "Float",
    "Double",
    "Int8List",
    "UInt8List",
    "Int16List",
    "UInt16List",
    "Int32List",
    "UInt32List",
    "Int64List",
    "UInt64List",
    "FloatList",
    "DoubleList",
    "ArgList",
    "BitArray",
    "ByteArray",
    "ByteArrayList",
    "String",
    "StringList",
    "Point",
    "PointF",
    "Size",
    "SizeF",
    "Line",
    "LineF",
    "Rect",
    "RectF",
};

// Lists longer than this show only their first and last three elements.
constexpr qint32 kMaxFullListElements = 7;
// With more than kMaxFullListElements elements, this many show before and after " .. ".
constexpr qint32 kShownAtEachEnd = 3;

QString realText(double value)
{
    // Six significant digits in 'g' form: 3.14159265 prints as "3.14159", and 1e-9 as "1e-09".
    return QString::number(value, 'g', 6);
}

template <typename T> T readAt(const uchar* p)
{
    return qFromLittleEndian<T>(p);
}

// Reads one little-endian element at p as elementType; any type that is not a plain number gives
// an empty text.
QString elementText(const uchar* p, ArgType elementType)
{
    switch (elementType) {
    case ArgType::Int8:
        return QString::number(qint8(*p));
    case ArgType::UInt8:
        return QString::number(quint8(*p));
    case ArgType::Int16:
        return QString::number(readAt<qint16>(p));
    case ArgType::UInt16:
        return QString::number(readAt<quint16>(p));
    case ArgType::Int32:
        return QString::number(readAt<qint32>(p));
    case ArgType::UInt32:
        return QString::number(readAt<quint32>(p));
    case ArgType::Int64:
        return QString::number(readAt<qint64>(p));
    case ArgType::UInt64:
        return QString::number(readAt<quint64>(p));
    case ArgType::Float:
        // The 32 stored bits are turned back into a float, then widened to double for printing.
        return realText(double(std::bit_cast<float>(readAt<quint32>(p))));
    case ArgType::Double:
        return realText(std::bit_cast<double>(readAt<quint64>(p)));
    default:
        return QString();
    }
}

// "<prefix>(<n>)[a, b, c .. x, y, z]" for the count at `p` and the packed
// elements behind it.
QString numberListText(const QString& prefix, const uchar* p, ArgType elementType, int width)
{
    // p is a list payload: the count first, the packed elements right after it.
    const qint32 n = readAt<qint32>(p);
    const uchar* elements = p + 4;
    QString text = prefix + QLatin1Char('(') + QString::number(n) + QLatin1StringView(")[");
    auto appendRange = [&](qint32 from, qint32 to) {
        for (qint32 i = from; i < to; ++i) {
            if (i > from)
                text += QLatin1StringView(", ");
            text += elementText(elements + qsizetype(i) * width, elementType);
        }
    };
    // Example: 10 Int32 elements 0 to 9 print "Int32List(10)[0, 1, 2 .. 7, 8, 9]"; 7 or fewer
    // print in full.
    if (n <= kMaxFullListElements) {
        appendRange(0, n);
    } else {
        appendRange(0, kShownAtEachEnd);
        text += QLatin1StringView(" .. ");
        appendRange(n - kShownAtEachEnd, n);
    }
    text += QLatin1Char(']');
    return text;
}

} // namespace

QString ArgList::typeName(ArgType type)
{
    // Any value at or beyond the table's size prints as "Invalid".
    const auto value = quint8(type);
    return QLatin1StringView(value < kTypeNames.size() ? kTypeNames[value] : kTypeNames[0]);
}

QString ArgList::toString() const
{
    QString text = QStringLiteral("ArgList[");
    for (qsizetype i = 0; i < m_offsets.size(); ++i) {
        if (i > 0)
            text += QLatin1StringView(", ");
        const ArgType tag = type(i);
        const QString name = typeName(tag);
        // payload() matches the tag just read, so p is null only for an Invalid tag, which is
        // printed as its bare name.
        const uchar* p = payload(i, tag);
        if (!p) {
            text += name;
            continue;
        }
        switch (tag) {
        case ArgType::Bool:
            // Any non-zero byte prints as true, as readFixed reads it.
            text += name + (*p ? QLatin1StringView(":true") : QLatin1StringView(":false"));
            break;
        case ArgType::Int8:
        case ArgType::UInt8:
        case ArgType::Int16:
        case ArgType::UInt16:
        case ArgType::Int32:
        case ArgType::UInt32:
        case ArgType::Int64:
        case ArgType::UInt64:
        case ArgType::Float:
        case ArgType::Double:
            text += name + QLatin1Char(':') + elementText(p, tag);
            break;
        case ArgType::Int8List:
        case ArgType::UInt8List:
        case ArgType::Int16List:
        case ArgType::UInt16List:
        case ArgType::Int32List:
        case ArgType::UInt32List:
        case ArgType::Int64List:
        case ArgType::UInt64List:
        case ArgType::FloatList:
        case ArgType::DoubleList: {
            // Number-list tags run in the order of their element tags.
            static constexpr ArgType elementOf[]
                = { ArgType::Int8, ArgType::UInt8, ArgType::Int16, ArgType::UInt16, ArgType::Int32,
                      ArgType::UInt32, ArgType::Int64, ArgType::UInt64, ArgType::Float, ArgType::Double };
            static constexpr int widthOf[] = { 1, 1, 2, 2, 4, 4, 8, 8, 4, 8 };
            // k runs 0 to 9 over these case labels and picks each tag's element type and element
            // width.
            const int k = int(tag) - int(ArgType::Int8List);
            text += numberListText(name, p, elementOf[k], widthOf[k]);
            break;
        }
        case ArgType::ArgList: {
            ArgList nested;
            if (get(i, &nested))
                text += nested.toString();
            else
                text += QLatin1StringView("ArgList[?]"); // nested deeper than a parse accepts
            break;
        }
        case ArgType::ByteArray:
            // The bytes print as signed 8-bit numbers, with "ByteArray" as the prefix, under the
            // same first-three and last-three rule.
            text += numberListText(name, p, ArgType::Int8, 1);
            break;
        case ArgType::String: {
            // The tag was already matched, so get succeeds here and its result is not needed.
            QString string;
            get(i, &string);
            text += name + QLatin1Char('[') + string + QLatin1Char(']');
            break;
        }
        case ArgType::StringList: {
            QStringList strings;
            get(i, &strings);
            text += name + QLatin1Char('[') + strings.join(QLatin1StringView(", ")) + QLatin1Char(']');
            break;
        }
        case ArgType::Point:
        case ArgType::Size:
            // Both print as two numbers: "Size[3, 4]".
            text += name + QLatin1Char('[') + QString::number(readAt<qint32>(p)) + QLatin1StringView(", ")
                + QString::number(readAt<qint32>(p + 4)) + QLatin1Char(']');
            break;
        case ArgType::Rect:
            // Four 32-bit numbers: the first two comma-separated, then the third and fourth joined
            // by "x", as in "Rect[1, 2, 30x40]".
            text += name + QLatin1Char('[') + QString::number(readAt<qint32>(p)) + QLatin1StringView(", ")
                + QString::number(readAt<qint32>(p + 4)) + QLatin1StringView(", ")
                + QString::number(readAt<qint32>(p + 8)) + QLatin1Char('x')
                + QString::number(readAt<qint32>(p + 12)) + QLatin1Char(']');
            break;
        default:
            // Tags without a text form here print their name only.
            text += name;
            break;
        }
    }
    text += QLatin1Char(']');
    return text;
}
