/*
 * Keeps typed values as one byte array of items, each a tag byte and a little-endian payload, with
 * m_offsets holding the byte position of every item's tag. Writers go through beginItem, which
 * records the offset and writes the tag, then add the payload. Variable-size payloads start with a
 * 32-bit count. fromByteArray runs scanItems once over outside bytes, so later reads trust every
 * length without checking it again. Every read goes through payload(), which matches the stored
 * tag first. removeAt keeps bytes and offsets in step.
 */
#include "serialization/ArgList.h"

#include "prime/ByteArrayUtil.h"

#include <QDebug>
#include <QtEndian>

#include <bit>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

constexpr int kTagSize = 1;
constexpr int kLengthSize = 4;
// The largest length a signed 32-bit length field can hold; lengthField compares against it.
constexpr qint64 kMaxLength = std::numeric_limits<qint32>::max();

// Bytes above RectF's value turn into Invalid, so no unknown value reaches the type switches.
ArgType tagAt(const uchar* p)
{
    return *p <= quint8(ArgType::RectF) ? ArgType(*p) : ArgType::Invalid;
}

qint32 readInt32(const uchar* p)
{
    return qFromLittleEndian<qint32>(p);
}

// Payload size of the fixed-size types; -1 for every other tag.
int fixedPayloadSize(ArgType type)
{
    // Point and Size take 8 bytes as two 32-bit numbers; Rect takes 16 as four.
    switch (type) {
    case ArgType::Bool:
    case ArgType::Int8:
    case ArgType::UInt8:
        return 1;
    case ArgType::Int16:
    case ArgType::UInt16:
        return 2;
    case ArgType::Int32:
    case ArgType::UInt32:
    case ArgType::Float:
        return 4;
    case ArgType::Int64:
    case ArgType::UInt64:
    case ArgType::Double:
    case ArgType::Point:
    case ArgType::Size:
        return 8;
    case ArgType::Rect:
        return 16;
    default:
        return -1;
    }
}

// Element width of the types written as a count and packed elements; 0 for
// every other tag.
int elementWidth(ArgType type)
{
    switch (type) {
    case ArgType::Int8List:
    case ArgType::UInt8List:
    case ArgType::ByteArray:
    case ArgType::String:
        return 1;
    case ArgType::Int16List:
    case ArgType::UInt16List:
        return 2;
    case ArgType::Int32List:
    case ArgType::UInt32List:
    case ArgType::FloatList:
        return 4;
    case ArgType::Int64List:
    case ArgType::UInt64List:
    case ArgType::DoubleList:
        return 8;
    default:
        return 0;
    }
}

// Checks that data[0, size) is a sequence of well-formed items and, when
// `offsets` is given, records where each starts. Positions are 64-bit and
// lengths 32-bit, so no sum overflows; every length is checked against the
// bytes present before anything relies on it. Nested lists recurse, at most
// ArgList::MaxNestingDepth levels.
bool scanItems(const uchar* data, qint64 size, QList<qint64>* offsets, int depth)
{
    qint64 pos = 0;
    while (pos < size) {
        if (offsets)
            offsets->append(pos);
        const qint64 start = pos;
        const ArgType type = tagAt(data + start);

        // Fixed-size items: tag plus payload. An Int32 at start 0 moves pos to 5; going past size
        // fails at once.
        if (const int fixed = fixedPayloadSize(type); fixed > 0) {
            pos = start + kTagSize + fixed;
            if (pos > size)
                return false;
            continue;
        }
        // The 4-byte count must be present before it is read.
        if (start + kTagSize + kLengthSize > size)
            return false;
        const qint32 n = readInt32(data + start + kTagSize);
        pos = start + kTagSize + kLengthSize;

        // Example: an Int16List with count 3 moves pos to start + 5 + 6 = start + 11.
        if (const int width = elementWidth(type); width > 0) {
            if (n < 0)
                return false;
            // No bound check here: at most about 2^31 times 8 fits in 64 bits, and an overshoot
            // ends the loop and fails at the final pos == size test.
            pos += qint64(n) * width;
        } else if (type == ArgType::StringList) {
            // A negative count reads as an empty list: accepted.
            for (qint32 i = 0; i < n; ++i) {
                // Each string's own 4-byte length must fit before it is read.
                if (pos + kLengthSize > size)
                    return false;
                const qint32 length = readInt32(data + pos);
                if (length < 0)
                    return false;
                pos += kLengthSize + qint64(length);
            }
        } else if (type == ArgType::ArgList) {
            if (n < 0)
                return false;
            pos += n;
            // The nested bytes must lie inside this range before they are scanned. A nested list
            // is entered only while depth is below MaxNestingDepth.
            if (pos > size || depth >= ArgList::MaxNestingDepth)
                return false;
            // Offsets are not wanted for nested items. The nested scan sees exactly n bytes, so
            // its own final test requires its items to fill them.
            if (!scanItems(data + start + kTagSize + kLengthSize, n, nullptr, depth + 1))
                return false;
        } else {
            // Any other tag, Invalid included, rejects the whole input.
            return false;
        }
    }
    // Rejects a last item that runs past the end. Example: 10 bytes holding an Int32List with
    // count 2 give pos 13.
    return pos == size;
}

// The payload of a fixed-size number: little-endian, a double as the bits
// of its IEEE 754 form, a bool as one byte 0 or 1.
template <typename T> void appendFixed(QByteArray& data, T value)
{
    if constexpr (std::is_same_v<T, bool>)
        data.append(char(value ? 1 : 0));
    else if constexpr (std::is_same_v<T, double>)
        ByteArrayUtil::appendLittleEndian(data, std::bit_cast<quint64>(value));
    else
        ByteArrayUtil::appendLittleEndian(data, value);
}

// Reads what appendFixed writes; any non-zero byte is a true bool.
template <typename T> T readFixed(const uchar* payload)
{
    if constexpr (std::is_same_v<T, bool>)
        return *payload != 0;
    else if constexpr (std::is_same_v<T, double>)
        return std::bit_cast<double>(qFromLittleEndian<quint64>(payload));
    else
        return qFromLittleEndian<T>(payload);
}

// Checks a length against the 32-bit field; logs and gives 0 when it does
// not fit, so the item is written empty instead of with a wrapped length.
qint32 lengthField(qint64 length)
{
    // Example: a 3-byte value gives 3. A longer value than the field holds gives 0, and the
    // callers then write no payload bytes.
    if (length > kMaxLength) {
        qCritical() << "ArgList::append: value too long:" << length;
        return 0;
    }
    return qint32(length);
}

template <typename T> void appendNumbers(QByteArray& data, const QList<T>& values)
{
    const qint32 n = lengthField(values.size());
    ByteArrayUtil::appendLittleEndian(data, n);
    if (n == 0)
        return;
    // On a little-endian host the elements in memory already have the byte form, so one block copy
    // is enough.
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        data.append(reinterpret_cast<const char*>(values.constData()), qsizetype(n) * qsizetype(sizeof(T)));
    } else {
        for (qint32 i = 0; i < n; ++i)
            ByteArrayUtil::appendLittleEndian(data, values.at(i));
    }
}

void appendBytes(QByteArray& data, const char* bytes, qsizetype size)
{
    const qint32 n = lengthField(size);
    ByteArrayUtil::appendLittleEndian(data, n);
    if (n > 0)
        data.append(bytes, n);
}

template <typename T> void readNumbers(const uchar* payload, QList<T>* target)
{
    // For number-list tags the parse rejected negative counts, so resize never sees one.
    const qint32 n = readInt32(payload);
    target->resize(n);
    if (n == 0)
        return;
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        std::memcpy(target->data(), payload + kLengthSize, qsizetype(n) * qsizetype(sizeof(T)));
    } else {
        for (qint32 i = 0; i < n; ++i)
            (*target)[i] = qFromLittleEndian<T>(payload + kLengthSize + qsizetype(i) * qsizetype(sizeof(T)));
    }
}

// Reads the 4-byte length and then that many UTF-8 bytes; it trusts the length checked by the
// parse or written by append.
QString readUtf8(const uchar* lengthField)
{
    return QString::fromUtf8(
        reinterpret_cast<const char*>(lengthField + kLengthSize), readInt32(lengthField));
}

} // namespace

// ---- writing ----

void ArgList::beginItem(ArgType type)
{
    // The offset is taken before the tag is written, so it points at the tag; readers add kTagSize
    // to reach the payload.
    m_offsets.append(m_data.size());
    m_data.append(char(type));
}

template <typename T> void ArgList::appendFixedItem(ArgType type, T value)
{
    beginItem(type);
    appendFixed(m_data, value);
}

void ArgList::append(bool value)
{
    appendFixedItem(ArgType::Bool, value);
}
void ArgList::append(qint8 value)
{
    appendFixedItem(ArgType::Int8, value);
}
void ArgList::append(qint16 value)
{
    appendFixedItem(ArgType::Int16, value);
}
void ArgList::append(quint16 value)
{
    appendFixedItem(ArgType::UInt16, value);
}
void ArgList::append(qint32 value)
{
    appendFixedItem(ArgType::Int32, value);
}
void ArgList::append(quint32 value)
{
    appendFixedItem(ArgType::UInt32, value);
}
void ArgList::append(qint64 value)
{
    appendFixedItem(ArgType::Int64, value);
}
void ArgList::append(double value)
{
    appendFixedItem(ArgType::Double, value);
}

void ArgList::append(const QList<qint16>& value)
{
    beginItem(ArgType::Int16List);
    appendNumbers(m_data, value);
}

void ArgList::append(const QList<qint64>& value)
{
    beginItem(ArgType::Int64List);
    appendNumbers(m_data, value);
}

void ArgList::append(const ArgList& value)
{
    // A shared copy first: `value` may be this very list.
    const QByteArray bytes = value.m_data;
    // Written like a ByteArray item: count, then the nested byte form. An empty nested list takes
    // 5 bytes.
    beginItem(ArgType::ArgList);
    appendBytes(m_data, bytes.constData(), bytes.size());
}

void ArgList::reserve(qsizetype items, qsizetype bytes)
{
    // Both reservations are on top of what is already held.
    m_offsets.reserve(m_offsets.size() + items);
    m_data.reserve(m_data.size() + bytes);
}

void ArgList::append(const QByteArray& value)
{
    // The copy keeps the bytes intact when value is this list's own byte array, as returned by
    // toByteArray.
    const QByteArray bytes = value;
    beginItem(ArgType::ByteArray);
    appendBytes(m_data, bytes.constData(), bytes.size());
}

void ArgList::append(const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    beginItem(ArgType::String);
    appendBytes(m_data, utf8.constData(), utf8.size());
}

void ArgList::append(const QStringList& value)
{
    beginItem(ArgType::StringList);
    // Count, then each string as length and UTF-8 bytes. An overlong count becomes 0 and writes no
    // strings.
    const qint32 n = lengthField(value.size());
    ByteArrayUtil::appendLittleEndian(m_data, n);
    for (qint32 i = 0; i < n; ++i) {
        const QByteArray utf8 = value.at(i).toUtf8();
        appendBytes(m_data, utf8.constData(), utf8.size());
    }
}

void ArgList::append(const QSize& value)
{
    beginItem(ArgType::Size);
    // Width then height, the 8 bytes fixedPayloadSize expects for Size.
    ByteArrayUtil::appendLittleEndian(m_data, qint32(value.width()));
    ByteArrayUtil::appendLittleEndian(m_data, qint32(value.height()));
}

// ---- parsing ----

bool ArgList::fromByteArray(const QByteArray& bytes, ArgList* target)
{
    // The offsets are built in a local list, so *target changes only after the scan succeeds.
    QList<qint64> offsets;
    if (!scanItems(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), &offsets, 0))
        return false;
    target->m_offsets = std::move(offsets);
    target->m_data = bytes;
    return true;
}

// ---- reading ----

ArgType ArgList::type(qint64 index) const
{
    // Offsets exist only for items, so this range test also covers every index an outside caller
    // passes on.
    if (index < 0 || index >= m_offsets.size())
        return ArgType::Invalid;
    return tagAt(reinterpret_cast<const uchar*>(m_data.constData()) + m_offsets.at(index));
}

const uchar* ArgList::payload(qint64 index, ArgType type) const
{
    // type() returns Invalid for an index out of range, so a request for Invalid would otherwise
    // match a missing item.
    if (this->type(index) != type || type == ArgType::Invalid)
        return nullptr;
    return reinterpret_cast<const uchar*>(m_data.constData()) + m_offsets.at(index) + kTagSize;
}

template <typename T> bool ArgList::getFixed(qint64 index, ArgType type, T* target) const
{
    const uchar* p = payload(index, type);
    if (!p)
        return false;
    *target = readFixed<T>(p);
    return true;
}

template <typename T> bool ArgList::getNumbers(qint64 index, ArgType type, QList<T>* target) const
{
    const uchar* p = payload(index, type);
    if (!p)
        return false;
    // readNumbers resizes *target to the stored count before filling it.
    readNumbers(p, target);
    return true;
}

bool ArgList::get(qint64 index, bool* target) const
{
    return getFixed(index, ArgType::Bool, target);
}
bool ArgList::get(qint64 index, qint8* target) const
{
    return getFixed(index, ArgType::Int8, target);
}
bool ArgList::get(qint64 index, qint16* target) const
{
    return getFixed(index, ArgType::Int16, target);
}
bool ArgList::get(qint64 index, quint16* target) const
{
    return getFixed(index, ArgType::UInt16, target);
}
bool ArgList::get(qint64 index, qint32* target) const
{
    return getFixed(index, ArgType::Int32, target);
}
bool ArgList::get(qint64 index, quint32* target) const
{
    return getFixed(index, ArgType::UInt32, target);
}
bool ArgList::get(qint64 index, qint64* target) const
{
    return getFixed(index, ArgType::Int64, target);
}
bool ArgList::get(qint64 index, double* target) const
{
    return getFixed(index, ArgType::Double, target);
}
bool ArgList::get(qint64 index, QList<qint16>* target) const
{
    return getNumbers(index, ArgType::Int16List, target);
}
bool ArgList::get(qint64 index, QList<qint32>* target) const
{
    return getNumbers(index, ArgType::Int32List, target);
}
bool ArgList::get(qint64 index, QList<quint32>* target) const
{
    return getNumbers(index, ArgType::UInt32List, target);
}
bool ArgList::get(qint64 index, QList<qint64>* target) const
{
    return getNumbers(index, ArgType::Int64List, target);
}
bool ArgList::get(qint64 index, QList<quint64>* target) const
{
    return getNumbers(index, ArgType::UInt64List, target);
}
bool ArgList::get(qint64 index, QList<float>* target) const
{
    return getNumbers(index, ArgType::FloatList, target);
}
bool ArgList::get(qint64 index, QList<double>* target) const
{
    return getNumbers(index, ArgType::DoubleList, target);
}

bool ArgList::get(qint64 index, ArgList* target) const
{
    const uchar* p = payload(index, ArgType::ArgList);
    if (!p)
        return false;
    ArgList nested;
    // The nested bytes are parsed again from depth 0. A list built by append can nest deeper than
    // a parse accepts, and then this fails and *target keeps its value.
    if (!fromByteArray(QByteArray(reinterpret_cast<const char*>(p + kLengthSize), readInt32(p)), &nested))
        return false;
    *target = std::move(nested);
    return true;
}

bool ArgList::get(qint64 index, QByteArray* target) const
{
    QByteArrayView view;
    if (!get(index, &view))
        return false;
    *target = view.toByteArray();
    return true;
}

bool ArgList::get(qint64 index, QByteArrayView* target) const
{
    const uchar* p = payload(index, ArgType::ByteArray);
    if (!p)
        return false;
    *target = QByteArrayView(reinterpret_cast<const char*>(p + kLengthSize), readInt32(p));
    return true;
}

bool ArgList::get(qint64 index, QString* target) const
{
    const uchar* p = payload(index, ArgType::String);
    if (!p)
        return false;
    *target = readUtf8(p);
    return true;
}

bool ArgList::get(qint64 index, QStringList* target) const
{
    const uchar* p = payload(index, ArgType::StringList);
    if (!p)
        return false;
    // A negative count, which the parse accepts, leaves *target empty because the loop does not
    // run.
    const qint32 n = readInt32(p);
    target->clear();
    if (n > 0)
        target->reserve(n); // bounded by the parse: each string took at least 4 bytes
    const uchar* cursor = p + kLengthSize;
    for (qint32 i = 0; i < n; ++i) {
        target->append(readUtf8(cursor));
        // Steps over this string's length field and its bytes to the next length field.
        cursor += kLengthSize + readInt32(cursor);
    }
    return true;
}

bool ArgList::get(qint64 index, QSize* target) const
{
    const uchar* p = payload(index, ArgType::Size);
    if (!p)
        return false;
    *target = QSize(readInt32(p), readInt32(p + 4));
    return true;
}

// ---- editing ----

bool ArgList::removeAt(qint64 index)
{
    if (index < 0 || index >= m_offsets.size())
        return false;
    const qint64 start = m_offsets.at(index);
    // An item ends where the next one starts, or at the end of the data for the last item.
    const qint64 end = index + 1 < m_offsets.size() ? m_offsets.at(index + 1) : m_data.size();
    const qint64 length = end - start;
    // Example: offsets {0, 5, 16} and index 1 give length 11; bytes 5 to 15 go and the offsets
    // become {0, 5}.
    m_data.remove(start, length);
    m_offsets.removeAt(index);
    for (qsizetype i = index; i < m_offsets.size(); ++i)
        m_offsets[i] -= length;
    return true;
}

bool ArgList::removeLast()
{
    // On an empty list this passes -1, which removeAt rejects, so the result is false.
    return removeAt(m_offsets.size() - 1);
}

void ArgList::clear()
{
    m_offsets.clear();
    m_data.clear();
}
