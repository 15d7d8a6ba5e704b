// JSON written straight into text against Qt's JSON tree printed with
// QJsonDocument::toJson(Indented): the bytes must be equal, for the layout,
// the escaping and the numbers, for each entity form and for the message
// pages. Clients have parsed (and some compared) these bytes for years.
#include "JsonTextSupport.h"

#include "QtPrinters.h"
#include "TextMessagesInRoomResponse.h"
#include "attachment/Attachment.h"
#include "impl/EntityJsonForms.h"
#include "impl/JsonResponse.h"
#include "impl/MessageJsonRequestHandlers.h"
#include "permissions/RoomPermissions.h"
#include "room/Room.h"
#include "room/UserToRoomRelation.h"
#include "text_message/TextMessage.h"
#include "user/User.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace http_request_processor_impl;
using namespace json_text_test;

namespace {

// The int64 extremes and 2^53 are where converting through a double stops being exact, since a
// double holds every integer only up to 2^53.
constexpr qint64 kMinInt64 = std::numeric_limits<qint64>::min();
constexpr qint64 kMaxInt64 = std::numeric_limits<qint64>::max();
constexpr qint64 kTwoTo53 = qint64(1) << 53;

// The variant alternative follows the argument's type, which is why callers cast literals, as in
// node(qint64(-7)).
JsonNode node(auto value)
{
    return JsonNode { value };
}

// Members go into a std::map, so they come out sorted by key bytes whatever the list order, and a
// repeated key keeps its last value.
JsonNode object(std::initializer_list<std::pair<const char*, JsonNode>> members)
{
    JsonNodeMap map;
    for (const auto& [key, member] : members) {
        map[QByteArray(key)] = member;
    }
    return JsonNode { map };
}

JsonNode array(std::initializer_list<JsonNode> elements)
{
    return JsonNode { JsonNodeList(elements) };
}

// Appends raw UTF-16 units one QChar at a time, so lone or reversed surrogates reach the writer
// exactly as given.
QString utf16(std::initializer_list<char16_t> units)
{
    QString text;
    for (const char16_t unit : units) {
        text.append(QChar(unit));
    }
    return text;
}

// The units that take each branch of the escaping, and their neighbours.
const QList<char16_t>& awkwardUnits()
{
    // Built once, on first use: all 128 ASCII units, then units at the edges of the two- and
    // three-byte UTF-8 ranges, both ends of each surrogate range, the line and paragraph
    // separators and the top of the BMP.
    static const QList<char16_t> units = [] {
        QList<char16_t> list;
        for (char16_t unit = 0; unit < 0x80; ++unit) {
            list.append(unit);
        }
        list << 0x80 << 0xa0 << 0xe9 << 0xff << 0x100 << 0x7ff << 0x800 << 0x2028 << 0x2029 << 0xd7ff
             << 0xd800 << 0xdbff << 0xdc00 << 0xdfff << 0xe000 << 0xfeff << 0xfffd << 0xfffe << 0xffff;
        return list;
    }();
    return units;
}

// Length is 0 to 23 steps, but a step may add two units. Per step: 2 in 5 an awkward unit, 1 in 5
// a high surrogate followed by a low one, 1 in 5 any unit (lone surrogates included), 1 in 5
// printable ASCII 0x20 to 0x7e.
QString randomString(std::mt19937_64& rng)
{
    const QList<char16_t>& awkward = awkwardUnits();
    QString text;
    const int length = int(rng() % 24);
    for (int i = 0; i < length; ++i) {
        switch (rng() % 5) {
        case 0:
        case 1:
            text.append(QChar(awkward.at(qsizetype(rng() % awkward.size()))));
            break;
        case 2: // a valid pair
            text.append(QChar(char16_t(0xd800 + rng() % 0x400)));
            text.append(QChar(char16_t(0xdc00 + rng() % 0x400)));
            break;
        case 3:
            text.append(QChar(char16_t(rng() % 0x10000)));
            break;
        default:
            text.append(QLatin1Char(char(0x20 + rng() % 0x5f)));
        }
    }
    return text;
}

qint64 randomInt64(std::mt19937_64& rng)
{
    static const qint64 edges[] = { 0, 1, -1, kTwoTo53 - 1, kTwoTo53, kTwoTo53 + 1, -kTwoTo53 - 1, kMinInt64,
        kMaxInt64, std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::min(), 1700000000123 };
    // Half the time an edge value; otherwise a 64-bit draw shifted right by 0 to 63 bits, so every
    // bit length turns up. With no shift the cast to qint64 gives a negative value about half the
    // time.
    return rng() % 2 ? edges[rng() % std::size(edges)] : qint64(rng() >> (rng() % 64));
}

double randomDouble(std::mt19937_64& rng)
{
    static const double edges[] = { 0.0, -0.0, 0.1, 1.5, -2.0, 1.0 / 3, 1e15, 1e16, 9.5e15, double(kTwoTo53),
        double(kTwoTo53) + 2, -double(kTwoTo53), 1e21, 1e-7, 5e-324, std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::min(), std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };
    // A quarter each: edge values (signed zero, NaN, infinities, the smallest subnormal), integers
    // of any size and sign, arbitrary bit patterns through bit_cast, and short fractions such as
    // 12345 / 7.
    switch (rng() % 4) {
    case 0:
        return edges[rng() % std::size(edges)];
    case 1: // integral, on both sides of 2^53
        return double(qint64(rng() >> (rng() % 64)) * (rng() % 2 ? 1 : -1));
    case 2:
        return std::bit_cast<double>(quint64(rng()));
    default:
        // The numerator is in [-1000000, 999999] and the denominator in [1, 1000], so the divisor
        // is never zero.
        return double(qint64(rng() % 2000000) - 1000000) / double(1 + rng() % 1000);
    }
}

// Zero to five bytes, each below 0x80, so keys may be empty, hold control characters or collide. A
// collision in randomNode's map overwrites the earlier member.
QByteArray randomKey(std::mt19937_64& rng)
{
    QByteArray key;
    const int length = int(rng() % 6);
    for (int i = 0; i < length; ++i) {
        key.append(char(rng() % 0x80));
    }
    return key;
}

JsonNode randomNode(std::mt19937_64& rng, int depth)
{
    // Below depth 4 all eight kinds can appear; from depth 4 on only the six scalar ones, so at
    // most four containers nest. Strings take two of the cases to weight them more.
    const int kinds = depth < 4 ? 8 : 6;
    switch (rng() % kinds) {
    case 0:
        return JsonNode {};
    case 1:
        return node(bool(rng() % 2));
    case 2:
        return node(randomInt64(rng));
    case 3:
        return node(randomDouble(rng));
    case 4:
    case 5:
        return node(randomString(rng));
    case 6: {
        JsonNodeList list;
        // Containers get 0 to 4 children, so empty arrays and objects are generated as well.
        for (int n = int(rng() % 5); n > 0; --n) {
            list.push_back(randomNode(rng, depth + 1));
        }
        return node(list);
    }
    default: {
        JsonNodeMap map;
        for (int n = int(rng() % 5); n > 0; --n) {
            map[randomKey(rng)] = randomNode(rng, depth + 1);
        }
        return node(map);
    }
    }
}

// Each case checks the writer against Qt; where fixed bytes are given, Qt is checked against them
// as well, which pins the four-space indent, the '": "' separator, closing brackets on their own
// lines and the final newline.
TEST(IndentedJsonWriterTest, LayoutEscapingAndNumbersAsQtWritesThem)
{
    QString ascii;
    for (char16_t unit = 0; unit < 0x80; ++unit) {
        ascii.append(QChar(unit));
    }
    JsonNodeList integers;
    // Values past plus or minus 2^53 and the int64 extremes, which a double cannot carry exactly.
    for (const qint64 value : { qint64(0), qint64(-1), kTwoTo53 + 1, -kTwoTo53 - 1, kMinInt64, kMaxInt64 }) {
        integers.push_back(node(value));
    }
    JsonNodeList doubles;
    // NaN and infinity are included so the writer's output for values JSON cannot express must
    // equal Qt's as well.
    for (const double value : { -0.0, 0.1, 2.0, 1e15, 1e16, 9.5e15, double(kTwoTo53), double(kTwoTo53) + 2,
             123456789012345680.0, 1e21, 5e-324, std::nan(""), std::numeric_limits<double>::infinity() }) {
        doubles.push_back(node(value));
    }
    // Each pass wraps the previous document as {"d": [previous, true]}: the first gives {"d": [[],
    // true]}, and twenty passes nest forty containers around the innermost empty array.
    JsonNode deep = array({});
    for (int depth = 0; depth < 20; ++depth) {
        deep = object({ { "d", array({ deep, node(true) }) } });
    }
    struct Case
    {
        const char* name;
        JsonNode root;
        // Left as {}, this is a null QByteArray, which is what the isNull() check below separates
        // from fixed bytes.
        QByteArray expected; // when the bytes are worth showing; Qt's otherwise
    };
    const QList<Case> cases = {
        { "empty object", object({}), "{\n}\n" },
        { "empty array", array({}), "[\n]\n" },
        { "nested empty containers", object({ { "a", array({}) }, { "b", object({}) } }),
            "{\n    \"a\": [\n    ],\n    \"b\": {\n    }\n}\n" },
        { "scalars in an array", array({ JsonNode {}, node(true), node(false), node(qint64(-7)) }),
            "[\n    null,\n    true,\n    false,\n    -7\n]\n" },
        { "every ASCII character", array({ node(ascii) }), {} },
        { "surrogates with and without partner",
            array({ node(utf16({ 0xd800, u'a', 0xdc00, 0xd83d, 0xde00, 0xdbff })),
                node(utf16({ 0xd800, 0xd83d, 0xde00 })), node(utf16({ 0xdfff, 0xdbff, 0xdfff })) }),
            {} },
        { "other characters as UTF-8",
            array({ node(utf16({ 0xe9, 0x7ff, 0x800, 0x2028, 0xfeff, 0xfffe, 0xffff })) }), {} },
        { "keys that need escaping",
            object({ { "\"", node(true) }, { "\\/", node(true) }, { "\n\x01", node(true) } }), {} },
        { "integers at the edges", node(integers), {} },
        { "doubles: integral up to 2^53 as integers, then the shortest form", node(doubles), {} },
        { "deep nesting", deep, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray qt = qtIndented(c.root);
        EXPECT_EQ(writerIndented(c.root), qt);
        // An empty but non-null expected value would still be compared; only a null one skips the
        // check.
        if (!c.expected.isNull()) {
            EXPECT_EQ(qt, c.expected);
        }
    }
}

TEST(IndentedJsonWriterTest, GeneratedDocumentsMatchQt)
{
    // A fixed seed makes any failing document reproducible by its index.
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 3000; ++i) {
        JsonNode root = randomNode(rng, 0);
        // qtIndented only builds object or array documents, and a scalar would be turned into an
        // empty object, so a scalar root is wrapped in a one-element array.
        if (!std::holds_alternative<JsonNodeList>(root.value)
            && !std::holds_alternative<JsonNodeMap>(root.value)) {
            root = array({ root });
        }
        const QByteArray qt = qtIndented(root);
        const QByteArray written = writerIndented(root);
        // The loop stops at the first mismatch and prints both texts, rather than reporting up to
        // 3000 failures.
        if (written != qt) {
            ADD_FAILURE() << "document " << i << "\nQt:\n"
                          << qt.toStdString() << "\nwriter:\n"
                          << written.toStdString();
            return;
        }
    }
}

// Long texts are escaped in pieces; a surrogate pair across a piece's end
// must stay one character.
TEST(IndentedJsonWriterTest, LongTextsAcrossTheWritersPieces)
{
    // The surrogate pair starts at unit index offset. The quote, the control character and the
    // lone low surrogate after it each need escaping or replacement, and the 5000 two-byte
    // characters make the output long.
    for (const int offset : { 4094, 4095, 4096, 8191 }) {
        SCOPED_TRACE(offset);
        QString text(offset, QLatin1Char('x'));
        text += utf16({ 0xd83d, 0xde00, u'"', 0x1f, 0xdc00 }) + QString(5000, QChar(0xe9));
        const JsonNode root = array({ node(text) });
        EXPECT_EQ(writerIndented(root), qtIndented(root));
    }
}

// --- Entity forms -----------------------------------------------------------

template <typename Enum> Enum pick(std::mt19937_64& rng, std::initializer_list<typename Enum::Value> values)
{
    // Picks uniformly from the listed values and wraps the choice in the enum type.
    return Enum(*(values.begin() + rng() % values.size()));
}

Attachment randomAttachment(std::mt19937_64& rng, qint64 textMessageId)
{
    // Half the attachments are ready for download; the others take one of three other states.
    const AttachmentState state = rng() % 2
        ? AttachmentState(AttachmentState::ReadyForDownloadFromServerToClient)
        : pick<AttachmentState>(rng,
            { AttachmentState::Initial, AttachmentState::UploadFromClientToServerInProgress,
                AttachmentState::ChecksumVerificationOnServerSideMismatch });
    QByteArray checksum;
    // The checksum is 20 random bytes in two cases of three and empty otherwise, so both forms are
    // written.
    for (int n = rng() % 3 ? 20 : 0; n > 0; --n) {
        checksum.append(char(rng()));
    }
    // In three cases of four the attachment names the given message; otherwise its message id is
    // random.
    return Attachment(randomInt64(rng), rng() % 4 ? textMessageId : randomInt64(rng), randomInt64(rng), state,
        randomString(rng), randomInt64(rng), checksum, AttachmentProperties(rng() % 2), randomInt64(rng),
        randomInt64(rng));
}

TextMessage randomTextMessage(std::mt19937_64& rng, qint64 textMessageId, qint64 parentId)
{
    TextMessageProperties properties;
    properties.setPriority(pick<TextMessagePriority>(rng,
        { TextMessagePriority::Blocker, TextMessagePriority::Critical, TextMessagePriority::High,
            TextMessagePriority::Normal, TextMessagePriority::Low, TextMessagePriority::Trivial }));
    // Every property is set with random values: priority, edit time, read timestamps (0 to 3
    // entries), issue type and status, and 0 to 3 assignees.
    properties.setLastEditedUtcMillis(randomInt64(rng));
    TextMessageReadTimestamps read;
    for (int n = int(rng() % 4); n > 0; --n) {
        read.insert(randomInt64(rng), randomInt64(rng));
    }
    properties.setTextMessageReadTimestamps(read);
    properties.setIssueType(
        pick<IssueType>(rng, { IssueType::Task, IssueType::Bug, IssueType::MergeRequest }));
    properties.setIssueStatus(pick<IssueStatus>(rng, { IssueStatus::Backlog, IssueStatus::Declined }));
    QList<qint64> assignees;
    for (int n = int(rng() % 4); n > 0; --n) {
        assignees.append(randomInt64(rng));
    }
    properties.setIssueAssignees(assignees);
    // The duration is set only half the time, so forms with and without it are both compared.
    if (rng() % 2) {
        properties.setDateTimeDuration(DateTimeDuration(randomInt64(rng), randomInt64(rng)));
    }
    const TextMessageType type = pick<TextMessageType>(
        rng, { TextMessageType::Regular, TextMessageType::Issue, TextMessageType::Meeting });
    const TextMarkupType markup = pick<TextMarkupType>(rng,
        { TextMarkupType::TextPlain, TextMarkupType::TextHtml, TextMarkupType::TextMarkdown,
            TextMarkupType::TextCode, TextMarkupType::TextLatex });
    return TextMessage(textMessageId, randomInt64(rng), randomInt64(rng), parentId, type, markup,
        randomString(rng), properties, randomInt64(rng), randomInt64(rng));
}

// A form written as the root, and nested two levels deep (a member's
// value, an array element), against the object in the same places.
void expectSameText(const QJsonObject& form, const std::function<void(IndentedJsonWriter&)>& write)
{
    // First the form as the whole document, against QJsonDocument of the object.
    IndentedJsonWriter root;
    write(root);
    ASSERT_EQ(root.take(), QJsonDocument(form).toJson(QJsonDocument::Indented));

    // Then inside {"x": [ ... ]}, two levels deeper, so the writer must indent the form by its
    // nesting just as Qt does. ASSERT_EQ returns from this function on failure, skipping the
    // nested check.
    IndentedJsonWriter nested;
    nested.beginObject().key(QLatin1StringView("x")).beginArray();
    write(nested);
    nested.endArray().endObject();
    QJsonObject outer;
    outer.insert(QStringLiteral("x"), QJsonArray { form });
    ASSERT_EQ(nested.take(), QJsonDocument(outer).toJson(QJsonDocument::Indented));
}

TEST(EntityJsonTextTest, GeneratedEntitiesAsTheirObjectForms)
{
    std::mt19937_64 rng(7);
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        const qint64 messageId = randomInt64(rng);
        // The parent id is 0 half the time, otherwise random.
        const TextMessage message = randomTextMessage(rng, messageId, rng() % 2 ? 0 : randomInt64(rng));
        QList<Attachment> attachments;
        for (int n = int(rng() % 4); n > 0; --n) {
            attachments.append(randomAttachment(rng, messageId));
        }
        // In two cases of three the comment count is 0 to 99; otherwise it is any int, including
        // negative ones.
        const int commentCount = int(rng() % 3 ? rng() % 100 : rng());
        expectSameText(textMessageToJson(message, attachments, commentCount),
            [&](IndentedJsonWriter& w) { writeTextMessageJson(w, message, attachments, commentCount); });
        // value(0) gives a default Attachment when the list is empty, so the default form is
        // compared as well.
        expectSameText(attachmentToJson(attachments.value(0)),
            [&](IndentedJsonWriter& w) { writeAttachmentJson(w, attachments.value(0)); });

        UserToRoomRelationProperties relationProperties;
        relationProperties.setIsArchived(rng() % 2);
        relationProperties.setIsPinned(rng() % 2);
        relationProperties.setIsModerator(rng() % 2);
        // A real relation in two cases of three, a default one otherwise; likewise the last
        // message is a default TextMessage one time in three.
        const UserToRoomRelation relation
            = rng() % 3 ? UserToRoomRelation(1, 2, relationProperties) : UserToRoomRelation();
        const Room room(randomInt64(rng), pick<RoomType>(rng, { RoomType::Private, RoomType::Public }),
            randomString(rng), RoomProperties(), randomInt64(rng), randomInt64(rng));
        const QString displayName = randomString(rng);
        const int unread = int(rng());
        const TextMessage last = rng() % 3 ? message : TextMessage();
        expectSameText(roomToJson(room, relation, displayName, unread, last),
            [&](IndentedJsonWriter& w) { writeRoomJson(w, room, relation, displayName, unread, last); });

        UserProperties userProperties;
        userProperties.setNickname(randomString(rng));
        const User user(randomInt64(rng), randomString(rng), QStringLiteral("hash"),
            pick<UserStatus>(
                rng, { UserStatus::Active, UserStatus::Suspended, UserStatus::DeletionInProgress }),
            rng() % 2, userProperties, randomInt64(rng), randomInt64(rng));
        expectSameText(userToJson(user), [&](IndentedJsonWriter& w) { writeUserJson(w, user); });

        // Starting from all denied, every key from 1 to MemberCount is set to one of the three
        // states.
        RoomPermissions permissions = RoomPermissions::allDenied();
        for (int key = 1; key <= RoomPermissions::MemberCount; ++key) {
            permissions.setStateOfKey(key,
                pick<PermissionState>(
                    rng, { PermissionState::Denied, PermissionState::Granted, PermissionState::Inherited }));
        }
        expectSameText(roomPermissionsToJson(permissions),
            [&](IndentedJsonWriter& w) { writeRoomPermissionsJson(w, permissions); });
    }
}

// --- Message pages ----------------------------------------------------------

// The routes' object forms, which the replies were made of so far.
class MainThreadPageAsObject : public GetTextMessagesJsonRequestHandler
{
public:
    using GetTextMessagesJsonRequestHandler::toJson;
};

// Each using-declaration makes the handler's protected toJson callable, so each page's text can be
// compared with the object form built from it.
class DiscussionPageAsObject : public GetCommentsJsonRequestHandler
{
public:
    using GetCommentsJsonRequestHandler::toJson;
};

TEST(EntityJsonTextTest, PagesAsTheRoutesObjectForms)
{
    using client_server_protocol::TextMessagesInRoomResponse;
    std::mt19937_64 rng(11);
    MainThreadPageAsObject mainThread;
    DiscussionPageAsObject discussion;
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        // Main-thread messages and comments mixed, as a page may hold them;
        // every third page is empty.
        QList<TextMessage> messages;
        QList<Attachment> attachments;
        TextMessagesInRoomResponse::CommentCountByMessageId commentCounts;
        // Pages with i divisible by 3 are empty; the others hold 0 to 24 messages with ids 1 to
        // count.
        const int count = i % 3 ? int(rng() % 25) : 0;
        for (qint64 id = 1; id <= count; ++id) {
            // Two in three messages have parent 0; the others have parent -1 or a parent from 1 to
            // 5.
            const qint64 parent = rng() % 3 ? 0 : (rng() % 2 ? -1 : qint64(1 + rng() % 5));
            messages.append(randomTextMessage(rng, id, parent));
            if (rng() % 2) {
                attachments.append(randomAttachment(rng, id));
            }
            if (rng() % 2) {
                // Only about half the messages get a comment count, so pages also hold messages
                // with no entry.
                commentCounts.insert(id, qint32(rng() % 10));
            }
        }
        const TextMessagesInRoomResponse page(0, randomInt64(rng), randomInt64(rng), TextMessageSet(messages),
            AttachmentSet(attachments), commentCounts);
        // Both direct text builders must give the same bytes that JsonResponse prints from the
        // handlers' object forms for the same page.
        EXPECT_EQ(mainThreadPageJsonText(page), JsonResponse(mainThread.toJson(page)).toJsonBytes());
        EXPECT_EQ(discussionPageJsonText(page), JsonResponse(discussion.toJson(page)).toJsonBytes());
    }
}

} // namespace
