// Cross-checks the writers and readers against the separate Python encoder in
// wire_sample.py, on a fresh random sample each run (the seed is printed on
// failure; set HALVET_WIRE_SEED to replay one).
#include "serialization/ArgList.h"
#include "serialization/ArgMap.h"
#include "serialization/DataFrame.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>

namespace {

// Reads an int64 sent as decimal text. toLongLong() gives 0 for text it cannot parse.
qint64 int64Of(const QJsonValue& value)
{
    return value.toString().toLongLong();
}

// A double arrives as the hex text of its 64-bit pattern. bit_cast restores that exact pattern,
// including -0.0 and NaN payloads.
double doubleOf(const QJsonValue& value)
{
    return std::bit_cast<double>(value.toString().toULongLong(nullptr, 16));
}

// Elements of an int16 list arrive as plain JSON numbers, not as text.
QList<qint16> int16sOf(const QJsonValue& value)
{
    QList<qint16> out;
    for (const QJsonValue& v : value.toArray())
        out.append(qint16(v.toInt()));
    return out;
}

QList<qint64> int64sOf(const QJsonValue& value)
{
    QList<qint64> out;
    for (const QJsonValue& v : value.toArray())
        out.append(int64Of(v));
    return out;
}

QStringList stringsOf(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& v : value.toArray())
        out.append(v.toString());
    return out;
}

// A size arrives as a two-element array, width then height.
QSize sizeOf(const QJsonValue& value)
{
    return QSize(value.toArray().at(0).toInt(), value.toArray().at(1).toInt());
}

// Declared ahead of appendItem() because nested lists recurse through it.
ArgList buildList(const QJsonArray& items);

// Dispatches on the "t" tag and converts the value to the matching C++ type. The append overload
// chosen by that static type decides how the item is encoded.
void appendItem(ArgList& list, const QJsonObject& item)
{
    const QString type = item.value("t").toString();
    const QJsonValue v = item.value("v");
    if (type == "Bool")
        list.append(v.toBool());
    else if (type == "Int8")
        list.append(qint8(int64Of(v)));
    else if (type == "Int16")
        list.append(qint16(int64Of(v)));
    else if (type == "UInt16")
        list.append(quint16(int64Of(v)));
    else if (type == "Int32")
        list.append(qint32(int64Of(v)));
    else if (type == "UInt32")
        list.append(quint32(int64Of(v)));
    else if (type == "Int64")
        list.append(int64Of(v));
    else if (type == "Double")
        list.append(doubleOf(v));
    else if (type == "Int16List")
        list.append(int16sOf(v));
    else if (type == "Int64List")
        list.append(int64sOf(v));
    else if (type == "ArgList")
        list.append(buildList(v.toArray()));
    else if (type == "ByteArray")
        list.append(QByteArray::fromHex(v.toString().toLatin1()));
    else if (type == "String")
        list.append(v.toString());
    else if (type == "StringList")
        list.append(stringsOf(v));
    else if (type == "Size")
        list.append(sizeOf(v));
    else
        ADD_FAILURE() << "unknown type " << type.toStdString();
}

ArgList buildList(const QJsonArray& items)
{
    ArgList list;
    for (const QJsonValue& item : items)
        appendItem(list, item.toObject());
    return list;
}

// The getter must report success and the value it wrote must equal expected. The value starts
// value-initialised, so a read that writes nothing compares against a zero value.
template <typename T> bool itemEquals(const ArgList& list, qint64 index, const T& expected)
{
    T value {};
    return list.get(index, &value) && value == expected;
}

bool listMatches(const ArgList& list, const QJsonArray& items);

// Reads item `index` with the getter of its expected type and compares.
bool itemMatches(const ArgList& list, qint64 index, const QJsonObject& item)
{
    const QString type = item.value("t").toString();
    const QJsonValue v = item.value("v");
    if (type == "Bool")
        return itemEquals(list, index, v.toBool());
    if (type == "Int8")
        return itemEquals(list, index, qint8(int64Of(v)));
    if (type == "Int16")
        return itemEquals(list, index, qint16(int64Of(v)));
    if (type == "UInt16")
        return itemEquals(list, index, quint16(int64Of(v)));
    if (type == "Int32")
        return itemEquals(list, index, qint32(int64Of(v)));
    if (type == "UInt32")
        return itemEquals(list, index, quint32(int64Of(v)));
    if (type == "Int64")
        return itemEquals(list, index, int64Of(v));
    // Doubles are compared by bit pattern because NaN never equals itself and 0.0 equals -0.0.
    if (type == "Double") {
        double d = 0;
        return list.get(index, &d) && std::bit_cast<quint64>(d) == std::bit_cast<quint64>(doubleOf(v));
    }
    if (type == "Int16List")
        return itemEquals(list, index, int16sOf(v));
    if (type == "Int64List")
        return itemEquals(list, index, int64sOf(v));
    // A nested list is read out and matched item by item against its own JSON array.
    if (type == "ArgList") {
        ArgList nested;
        return list.get(index, &nested) && listMatches(nested, v.toArray());
    }
    if (type == "ByteArray")
        return itemEquals(list, index, QByteArray::fromHex(v.toString().toLatin1()));
    if (type == "String")
        return itemEquals(list, index, v.toString());
    if (type == "StringList")
        return itemEquals(list, index, stringsOf(v));
    if (type == "Size")
        return itemEquals(list, index, sizeOf(v));
    // An unknown tag never matches.
    return false;
}

bool listMatches(const ArgList& list, const QJsonArray& items)
{
    // Size is compared first, so the parse can hold neither extra nor missing items.
    if (list.size() != items.size())
        return false;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!itemMatches(list, i, items.at(i).toObject()))
            return false;
    return true;
}

TEST(WireCrossCheck, AgreesWithTheIndependentEncoder)
{
    // The seed is fresh on each run unless the environment variable replays one. SCOPED_TRACE
    // shows it in every failure message.
    quint32 seed = QRandomGenerator::global()->generate();
    if (qEnvironmentVariableIsSet("HALVET_WIRE_SEED"))
        seed = qEnvironmentVariable("HALVET_WIRE_SEED").toUInt();
    SCOPED_TRACE("HALVET_WIRE_SEED=" + std::to_string(seed));

    QProcess python;
    // The script receives the seed and the count 150 as arguments.
    python.start(QStringLiteral("python3"),
        { QStringLiteral(HALVET_TEST_DATA_DIR "/wire_sample.py"), QString::number(seed),
            QStringLiteral("150") });
    // Waits up to 60 seconds for the script to finish.
    ASSERT_TRUE(python.waitForFinished(60000)) << "python3 did not run";
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray cases
        = QJsonDocument::fromJson(python.readAllStandardOutput()).object().value("cases").toArray();
    // The script must return exactly 450 cases, three times the count passed to it.
    ASSERT_EQ(cases.size(), 450);

    for (const QJsonValue& entry : cases) {
        const QJsonObject c = entry.toObject();
        // Each case carries its expected encoding as hex; the compact JSON of the case is attached
        // to every failure.
        const QByteArray expected = QByteArray::fromHex(c.value("hex").toString().toLatin1());
        const std::string context = QJsonDocument(c).toJson(QJsonDocument::Compact).toStdString();

        if (c.contains("list")) {
            const QJsonArray items = c.value("list").toArray();
            // Checked in both directions: the writer must produce the script's bytes exactly, and
            // the reader must turn those bytes back into the same items.
            EXPECT_EQ(buildList(items).toByteArray().toHex(), expected.toHex()) << context;
            ArgList parsed;
            // A failed parse stops the whole test, since later checks would read an empty list.
            ASSERT_TRUE(ArgList::fromByteArray(expected, &parsed)) << context;
            EXPECT_TRUE(listMatches(parsed, items)) << context;
        } else if (c.contains("map")) {
            ArgMap map;
            for (const QJsonValue& pairValue : c.value("map").toArray()) {
                const QJsonArray pair = pairValue.toArray();
                // Each pair carries a 16-bit key and a tagged item. Only the tags listed here are
                // inserted, and any other tag leaves its key out of the map.
                const qint16 key = qint16(pair.at(0).toInt());
                const QJsonObject item = pair.at(1).toObject();
                const QString type = item.value("t").toString();
                const QJsonValue v = item.value("v");
                if (type == "Bool")
                    map.insert(key, v.toBool());
                else if (type == "Int8")
                    map.insert(key, qint8(int64Of(v)));
                else if (type == "Int32")
                    map.insert(key, qint32(int64Of(v)));
                else if (type == "Int64")
                    map.insert(key, int64Of(v));
                else if (type == "ByteArray")
                    map.insert(key, QByteArray::fromHex(v.toString().toLatin1()));
                else if (type == "String")
                    map.insert(key, v.toString());
                else if (type == "StringList")
                    map.insert(key, stringsOf(v));
                else if (type == "Int64List")
                    map.insert(key, int64sOf(v));
            }
            EXPECT_EQ(map.toByteArray().toHex(), expected.toHex()) << context;
            ArgMap parsed;
            ASSERT_TRUE(ArgMap::fromByteArray(expected, &parsed)) << context;
            // Equality of the whole parsed map covers both the keys and the values.
            EXPECT_EQ(parsed, map) << context;
        } else {
            // Any case with neither "list" nor "map" is a frame around a hex payload.
            const QByteArray payload = QByteArray::fromHex(c.value("frame").toString().toLatin1());
            EXPECT_EQ(DataFrame(payload).toByteArray().toHex(), expected.toHex()) << context;
            QByteArray buffer = expected;
            // Reads the frame from a copy, so expected stays intact for the checks.
            const DataFrame frame = DataFrame::readFrom(&buffer);
            EXPECT_FALSE(frame.isNull()) << context;
            // The frame read back must carry exactly the payload that was wrapped.
            EXPECT_EQ(frame.data(), payload) << context;
        }
    }
}

} // namespace
