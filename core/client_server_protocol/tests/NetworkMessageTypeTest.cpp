/*
 * Checks NetworkMessageType against expectations typed by hand: which ids from 1 to 382 name a
 * type, the sorted values() list, how kinds and request/response pairs line up, compressibility,
 * error-response flags, and the critical lines logged for numbers that name no type. Ids are
 * probed through fromInt, which returns the type for a known id and Unknown, whose toInt() is 0,
 * otherwise. That makes toInt() == id the membership test. LogCapture scopes take in the lines
 * that unknown values produce, and some tests compare those lines exactly.
 */
#include "NetworkMessageType.h"

#include "LogCapture.h"

#include <QSet>

#include "MessagePrinters.h"

#include <gtest/gtest.h>

using client_server_protocol::NetworkMessageKind;
using client_server_protocol::NetworkMessageType;

namespace {

// The ids between 1 and 382 that name no type, as published to client
// developers; typed here independently of the table.
QSet<int> publishedGaps()
{
    // Each pair is an inclusive first-last range. The 26 ranges expand to 85 ids, which the first
    // test asserts before relying on them.
    const QList<std::pair<int, int>> ranges = { { 5, 5 }, { 11, 13 }, { 21, 28 }, { 30, 35 }, { 37, 38 },
        { 44, 45 }, { 47, 50 }, { 53, 54 }, { 67, 68 }, { 71, 73 }, { 79, 89 }, { 94, 95 }, { 98, 98 },
        { 101, 104 }, { 109, 109 }, { 118, 118 }, { 123, 131 }, { 133, 134 }, { 139, 142 }, { 145, 145 },
        { 154, 156 }, { 169, 170 }, { 196, 197 }, { 204, 205 }, { 314, 318 }, { 358, 359 } };
    QSet<int> gaps;
    for (const auto& [first, last] : ranges) {
        // A single-id range such as { 5, 5 } adds just that id.
        for (int id = first; id <= last; ++id) {
            gaps.insert(id);
        }
    }
    return gaps;
}

// fromInt without the log line of an unknown value.
NetworkMessageType quietFromInt(int id)
{
    // The capture lasts only for this call, so the critical line fromInt writes for a gap goes
    // into it and not into the test output.
    LogCapture log;
    return NetworkMessageType::fromInt(id);
}

} // namespace

TEST(NetworkMessageTypeTest, IdsAndGapsMatchThePublishedList)
{
    const QSet<int> gaps = publishedGaps();
    // ASSERT rather than EXPECT: a wrong count means the typed list itself is off, and checking
    // 382 ids against it would only pile up failures.
    ASSERT_EQ(gaps.size(), 85);
    int messageTypes = 0;
    for (int id = 1; id <= 382; ++id) {
        // An unknown id comes back as 0, which never equals an id in 1..382, so this equality
        // alone decides membership.
        const bool isType = quietFromInt(id).toInt() == id;
        EXPECT_EQ(isType, !gaps.contains(id)) << id;
        messageTypes += isType ? 1 : 0;
    }
    // 382 ids minus the 85 gaps.
    EXPECT_EQ(messageTypes, 297);

    const QList<qint16>& values = NetworkMessageType::values();
    // The 297 named ids plus 0 and 0x7f00, the two values outside 1..382.
    ASSERT_EQ(values.size(), 299);
    EXPECT_EQ(values.at(0), 0);
    EXPECT_EQ(values.at(4), 4);
    // values() holds only ids that name a type, so 5, the first gap, is skipped and index 5 holds
    // 6.
    EXPECT_EQ(values.at(5), 6);
    EXPECT_EQ(values.at(297), 382);
    EXPECT_EQ(values.last(), 0x7f00);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    // Both calls give the same address, so values() hands out a reference to one shared list each
    // time.
    EXPECT_EQ(&values, &NetworkMessageType::values());
    for (qint16 value : values) {
        // This also covers 0 and 0x7f00, which fromInt accepts even though they lie outside the
        // range probed above.
        EXPECT_EQ(quietFromInt(value).toInt(), value);
    }
}

// Kinds follow the names; every request is answered by the response of the
// same stem at id + 1, except the connection-init pair.
TEST(NetworkMessageTypeTest, RequestsPairWithTheirResponses)
{
    int requests = 0;
    int responses = 0;
    int oneWay = 0;
    QSet<qint16> answered;
    for (qint16 value : NetworkMessageType::values()) {
        const NetworkMessageType type(value);
        const QString name = type.name();
        switch (type.kind()) {
        case NetworkMessageKind::Request: {
            ++requests;
            ASSERT_TRUE(name.endsWith("Request")) << qPrintable(name);
            const NetworkMessageType response = type.responseType();
            // For example, a request at 7 must be answered by 8. The one exception is 78, which is
            // answered by 6, the connection-init response.
            EXPECT_EQ(response.toInt(), value == 78 ? 6 : value + 1) << qPrintable(name);
            // chopped(7) drops the seven letters of "Request", so "LoginRequest" must pair with
            // "LoginResponse".
            EXPECT_EQ(response.name(), name.chopped(7) + "Response");
            EXPECT_EQ(response.kind(), NetworkMessageKind::Response);
            // The pairing is checked both ways, and a request itself has no request type.
            EXPECT_EQ(response.requestType(), type) << qPrintable(name);
            EXPECT_EQ(type.requestType(), NetworkMessageType::Unknown) << qPrintable(name);
            // At the end, the size of this set equal to the request count shows that no two
            // requests share a response.
            answered.insert(response.toInt());
            break;
        }
        case NetworkMessageKind::Response:
            ++responses;
            EXPECT_TRUE(name.endsWith("Response")) << qPrintable(name);
            EXPECT_EQ(type.responseType(), NetworkMessageType::Unknown);
            break;
        case NetworkMessageKind::OneWay:
            ++oneWay;
            EXPECT_EQ(type.requestType(), NetworkMessageType::Unknown) << qPrintable(name);
            EXPECT_TRUE(name.endsWith("Event") || name.endsWith("Broadcast") || name.endsWith("Command"))
                << qPrintable(name);
            break;
        case NetworkMessageKind::None:
            // Only the two values outside 1..382 may have kind None.
            EXPECT_TRUE(value == 0 || value == 0x7f00);
            break;
        }
    }
    // 126 requests, 126 responses, 45 one-way types and the 2 None values add up to the 299
    // values.
    EXPECT_EQ(requests, 126);
    EXPECT_EQ(responses, 126);
    EXPECT_EQ(oneWay, 45);
    EXPECT_EQ(answered.size(), 126);
    EXPECT_EQ(NetworkMessageType(NetworkMessageType::InitConnectionRequest).responseType(),
        NetworkMessageType::InitConnectionResponse);
}

TEST(NetworkMessageTypeTest, ThirteenMediaTypesAreNotCompressible)
{
    // These 13 ids are the only types whose isCompressible() is false. Every other value in
    // values() is compressible.
    const QSet<qint16> raw = { 20, 51, 132, 161, 162, 163, 165, 176, 209, 245, 247, 378, 380 };
    for (qint16 value : NetworkMessageType::values()) {
        EXPECT_EQ(NetworkMessageType(value).isCompressible(), !raw.contains(value)) << value;
    }
    // Values that name no type are compressible too.
    EXPECT_TRUE(NetworkMessageType(qint16(5)).isCompressible());
    EXPECT_TRUE(NetworkMessageType(qint16(-1)).isCompressible());
}

TEST(NetworkMessageTypeTest, SixtyOneRequestsHaveErrorResponses)
{
    const QSet<qint16> withError = { 1, 3, 7, 9, 74, 78, 137, 157, 159, 172, 174, 176, 178, 180, 182, 184,
        186, 188, 190, 192, 194, 198, 200, 202, 210, 214, 216, 218, 223, 225, 227, 229, 232, 234, 238, 241,
        245, 248, 251, 254, 259, 261, 264, 266, 268, 270, 272, 274, 276, 278, 280, 282, 284, 288, 295, 298,
        300, 302, 308, 372, 381 };
    ASSERT_EQ(withError.size(), 61);
    for (qint16 value : NetworkMessageType::values()) {
        EXPECT_EQ(NetworkMessageType(value).hasErrorResponse(), withError.contains(value)) << value;
    }
}

TEST(NetworkMessageTypeTest, FromIntLogsNumbersThatAreNoType)
{
    struct Case
    {
        // A full int, so the cases can give numbers that do not fit in qint16.
        int number;
        qint16 expected;
        QStringList log;
    };
    const QList<Case> cases = {
        { 0, 0, {} },
        { 0x7f00, 0x7f00, {} },
        { 78, 78, {} },
        { 130, 0, { "Unexpected value: 130" } },
        { 5, 0, { "Unexpected value: 5" } },
        { 383, 0, { "Unexpected value: 383" } },
        { -1, 0, { "Unexpected value: -1" } },
        { 65535, 0, { "Unexpected value: 65535" } },
        // A full int: 65543 is not 7 cut to 16 bits.
        { 65543, 0, { "Unexpected value: 65543" } },
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_EQ(NetworkMessageType::fromInt(c.number).toInt(), c.expected) << c.number;
        EXPECT_EQ(log.texts(QtCriticalMsg), c.log) << c.number;
        // The count of lines at every level matches the critical ones, so nothing else is logged.
        EXPECT_EQ(log.texts().size(), c.log.size());
    }
}

TEST(NetworkMessageTypeTest, NamesAndTheirFallback)
{
    LogCapture log;
    // Known values print their names without logging.
    EXPECT_EQ(NetworkMessageType(NetworkMessageType::Unknown).name(), "Unknown");
    EXPECT_EQ(NetworkMessageType(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark).name(),
        "NetworkMessageWithCompressedArgsDataMark");
    EXPECT_EQ(NetworkMessageType(qint16(6)).name(), "InitConnectionResponse");
    EXPECT_EQ(NetworkMessageType(qint16(7)).name(), "LoginRequest");
    EXPECT_EQ(NetworkMessageType(qint16(382)).name(), "UdpPingResponse");
    EXPECT_TRUE(log.texts().isEmpty());

    // An unknown value prints as its decimal number and logs a line with the number quoted, unlike
    // fromInt's unquoted line.
    EXPECT_EQ(NetworkMessageType(qint16(400)).name(), "400");
    EXPECT_EQ(NetworkMessageType(qint16(-3)).name(), "-3");
    EXPECT_EQ(log.texts(QtCriticalMsg),
        (QStringList { "Unexpected m_value: \"400\"", "Unexpected m_value: \"-3\"" }));
}
