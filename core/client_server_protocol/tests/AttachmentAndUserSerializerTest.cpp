/*
 * Tests the attachment and user serializers: round trips of single records and lists, the blanked
 * password hash, the null and empty forms, fallback of out-of-range values and every failure path.
 * A LogCapture is live across each check, so a test can demand that nothing was logged or that
 * exactly the expected critical lines were. The helpers compare users field by field with a chosen
 * expected hash, and pull ids out of lists and sets so that order and repeats show in one
 * comparison.
 */
#include "impl/AttachmentSerializer.h"
#include "impl/UserSerializer.h"

#include "LogCapture.h"
#include "SampleRecords.h"
#include "TestArgs.h"

#include "MessagePrinters.h"

#include <gtest/gtest.h>

#include <functional>

using client_server_protocol::AttachmentSerializer;
using client_server_protocol_impl::UserSerializer;

namespace {

// Every field but the hash is compared with the written user; the hash is compared with
// expectedHash, because the writer blanks it.
void expectSameUser(const User& read, const User& written, const QString& expectedHash)
{
    EXPECT_EQ(read.isNull(), written.isNull());
    EXPECT_EQ(read.userId(), written.userId());
    EXPECT_EQ(read.userName(), written.userName());
    EXPECT_EQ(read.passwordHash(), expectedHash);
    EXPECT_EQ(read.status(), written.status());
    EXPECT_EQ(read.isAdmin(), written.isAdmin());
    EXPECT_EQ(read.properties(), written.properties());
    EXPECT_EQ(read.createdUtcMillis(), written.createdUtcMillis());
    EXPECT_EQ(read.lastModifiedUtcMillis(), written.lastModifiedUtcMillis());
}

// Ids in list order, so order, repeats and null users (id 0) all show in one comparison.
QList<qint64> userIds(const QList<User>& users)
{
    QList<qint64> ids;
    for (const User& u : users) {
        ids.append(u.userId());
    }
    return ids;
}

// Ids in the set's iteration order, which shows both the de-duplication and the ordering.
QList<qint64> attachmentIds(const AttachmentSet& set)
{
    QList<qint64> ids;
    for (const Attachment& a : set) {
        ids.append(a.attachmentId());
    }
    return ids;
}

} // namespace

TEST(AttachmentSerializerTest, RoundTrips)
{
    // Created before the first serializer call, so the final emptiness check covers every read and
    // write in the test.
    LogCapture log;
    Attachment read;
    ASSERT_TRUE(
        AttachmentSerializer::fromByteArray(AttachmentSerializer::toByteArray(sampleAttachment(7)), &read));
    EXPECT_EQ(read, sampleAttachment(7));

    // Ids 7, 3, 7 read back as a set: 3 and 7.
    const QByteArray list = argsOf(AttachmentSerializer::toByteArray(sampleAttachment(7)),
        AttachmentSerializer::toByteArray(sampleAttachment(3)),
        AttachmentSerializer::toByteArray(sampleAttachment(7)))
                                .toByteArray();
    AttachmentSet set;
    ASSERT_TRUE(AttachmentSerializer::fromByteArray(list, &set));
    EXPECT_EQ(attachmentIds(set), (QList<qint64> { 3, 7 }));
    // The first element is id 3 although 7 came first in the list, so reading reorders by id.
    EXPECT_EQ(set.attachments()[0], sampleAttachment(3));

    // A set writes in ascending id order.
    const AttachmentSet written({ sampleAttachment(9), sampleAttachment(2) });
    ASSERT_TRUE(AttachmentSerializer::fromByteArray(AttachmentSerializer::toByteArray(written), &set));
    // Both sides are sets built from 9 and 2, so equality holds only if the read set holds the
    // same ascending order.
    EXPECT_EQ(set.attachments(), written.attachments());
    EXPECT_TRUE(log.texts().isEmpty());
}

// Users leave the server without their password hash; the item stays, empty.
TEST(UserSerializerTest, RoundTripsWithTheHashBlanked)
{
    const User written = sampleUser(7);
    const QByteArray bytes = UserSerializer::toByteArray(written);
    ArgList items;
    ASSERT_TRUE(ArgList::fromByteArray(bytes, &items));
    // Still eight items with the hash blanked: the item is kept, not dropped.
    EXPECT_EQ(items.size(), 8);
    // Seeded with a non-empty value, so the check below proves that get wrote the empty string.
    QString hash = "unread";
    ASSERT_TRUE(items.get(2, &hash));
    EXPECT_EQ(hash, "");
    // sampleUser(7, "") writes the same bytes as sampleUser(7), so that argument leaves no trace
    // in the form.
    EXPECT_EQ(UserSerializer::toByteArray(sampleUser(7, "")), bytes);

    LogCapture log;
    User read;
    ASSERT_TRUE(UserSerializer::fromByteArray(bytes, &read));
    expectSameUser(read, written, "");

    // A reader keeps whatever hash arrives.
    const QByteArray withHash = argsOf(
        qint64(7), QString("ann"), QString("abc"), qint8(0), false, QByteArray(), qint64(1), qint64(2))
                                    .toByteArray();
    ASSERT_TRUE(UserSerializer::fromByteArray(withHash, &read));
    EXPECT_EQ(read.passwordHash(), "abc");
    EXPECT_EQ(read.status(), UserStatus::Active);

    // The list keeps order, repeats and null users.
    const QList<User> users { sampleUser(7), sampleUser(3), User(), sampleUser(7) };
    QList<User> readUsers;
    ASSERT_TRUE(UserSerializer::fromByteArray(UserSerializer::toByteArray(users), &readUsers));
    EXPECT_EQ(userIds(readUsers), (QList<qint64> { 7, 3, 0, 7 }));
    EXPECT_TRUE(readUsers[2].isNull());
    expectSameUser(readUsers[1], sampleUser(3), "");
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(RecordSerializersTest, NullAndEmptyValues)
{
    // Null records and empty collections all write the empty byte array.
    EXPECT_TRUE(AttachmentSerializer::toByteArray(Attachment()).isEmpty());
    EXPECT_TRUE(AttachmentSerializer::toByteArray(AttachmentSet()).isEmpty());
    EXPECT_TRUE(UserSerializer::toByteArray(User()).isEmpty());
    EXPECT_TRUE(UserSerializer::toByteArray(QList<User>()).isEmpty());

    LogCapture log;
    // Each output starts out holding a record, so that reading empty bytes visibly resets it.
    Attachment a = sampleAttachment(1);
    ASSERT_TRUE(AttachmentSerializer::fromByteArray(QByteArray(), &a));
    EXPECT_TRUE(a.isNull());
    AttachmentSet set({ sampleAttachment(1) });
    ASSERT_TRUE(AttachmentSerializer::fromByteArray(QByteArray(), &set));
    EXPECT_TRUE(set.isEmpty());
    User u = sampleUser(1);
    ASSERT_TRUE(UserSerializer::fromByteArray(QByteArray(), &u));
    EXPECT_TRUE(u.isNull());
    QList<User> users { sampleUser(1) };
    ASSERT_TRUE(UserSerializer::fromByteArray(QByteArray(), &users));
    EXPECT_TRUE(users.isEmpty());
    EXPECT_TRUE(log.texts().isEmpty());
}

TEST(RecordSerializersTest, OutOfListValuesFallBack)
{
    LogCapture log;
    User u;
    // Status Int8 5 is out of range: it falls back to Suspended with one critical line, and the
    // admin flag after it still reads as true.
    ASSERT_TRUE(UserSerializer::fromByteArray(
        argsOf(qint64(1), QString("n"), QString(), qint8(5), true, QByteArray(), qint64(1), qint64(2))
            .toByteArray(),
        &u));
    EXPECT_EQ(u.status(), UserStatus::Suspended);
    EXPECT_TRUE(u.isAdmin());

    // Eleven items: the last is ignored.
    Attachment a;
    // Attachment state Int8 2 at index 3 is out of range and falls back to Initial; the eleventh
    // item is never read, and the tenth still sets lastModified to 6.
    ASSERT_TRUE(AttachmentSerializer::fromByteArray(
        argsOf(qint64(1), qint64(2), qint64(3), qint8(2), QString("f"), qint64(4), QByteArray(), QByteArray(),
            qint64(5), qint64(6), QString("extra"))
            .toByteArray(),
        &a));
    EXPECT_EQ(a.attachmentState(), AttachmentState::Initial);
    EXPECT_EQ(a.lastModifiedUtcMillis(), 6);
    // Exactly the two fallback lines, in the order their values were read.
    EXPECT_EQ(log.texts(QtCriticalMsg), (QStringList { "Unexpected intValue: 5", "Unexpected intValue: 2" }));
}

// Every failure: one critical line of the reader's error text, false, and
// the output as it was.
TEST(RecordSerializersTest, FailuresLeaveTheOutputAlone)
{
    const QByteArray goodUser = UserSerializer::toByteArray(sampleUser(1));
    const QByteArray goodAttachment = AttachmentSerializer::toByteArray(sampleAttachment(1));
    // A single byte that ArgList refuses to parse, as the expected error line shows.
    const QByteArray noList = QByteArray::fromHex("ff");
    // Nine items where the attachment reader needs ten, so the read at index 9 fails.
    const QByteArray nineItems = argsOf(qint64(1), qint64(2), qint64(3), qint8(1), QString("f"), qint64(4),
        QByteArray(), QByteArray(), qint64(5))
                                     .toByteArray();
    // Shaped like a good user but with the admin flag as Int8, so readBool at index 4 fails on
    // type.
    const QByteArray adminAsInt8
        = argsOf(qint64(1), QString("n"), QString(), qint8(0), qint8(1), QByteArray(), qint64(1), qint64(2))
              .toByteArray();

    // Each reads into an output holding a record and says whether that
    // record is still there.
    const auto readUser = [](const QByteArray& bytes) {
        // Seeded with id 9, so a true result means the read failed and the output was neither
        // reset nor overwritten.
        User u = sampleUser(9);
        const bool ok = UserSerializer::fromByteArray(bytes, &u);
        return !ok && u.userId() == 9 && !u.isNull();
    };
    const auto readUsers = [](const QByteArray& bytes) {
        QList<User> users { sampleUser(9) };
        const bool ok = UserSerializer::fromByteArray(bytes, &users);
        return !ok && userIds(users) == QList<qint64> { 9 };
    };
    const auto readAttachment = [](const QByteArray& bytes) {
        Attachment a = sampleAttachment(9);
        const bool ok = AttachmentSerializer::fromByteArray(bytes, &a);
        return !ok && a == sampleAttachment(9);
    };
    const auto readAttachments = [](const QByteArray& bytes) {
        AttachmentSet set({ sampleAttachment(9) });
        const bool ok = AttachmentSerializer::fromByteArray(bytes, &set);
        return !ok && attachmentIds(set) == QList<qint64> { 9 };
    };
    // Each case pairs the bytes with the reader that must refuse them and the one critical line
    // expected.
    struct Case
    {
        const char* name;
        std::function<bool(const QByteArray&)> failsAndKeeps;
        QByteArray bytes;
        QString line;
    };
    // A list item that is no ByteArray fails at the list level, at index 1; a list whose element
    // is malformed fails inside the element reader and logs that reader's line instead.
    const QList<Case> cases = {
        { "attachment of nine items", readAttachment, nineItems, "Cannot read qint64 by index 9" },
        { "attachment no list", readAttachment, noList, "Cannot create ArgList from QByteArray" },
        { "user admin flag an Int8", readUser, adminAsInt8, "Cannot read bool by index 4" },
        { "user no list", readUser, noList, "Cannot create ArgList from QByteArray" },
        { "user list second item an Int64", readUsers, argsOf(goodUser, qint64(1)).toByteArray(),
            "Cannot read QByteArray by index 1" },
        { "user list bad element", readUsers, argsOf(goodUser, adminAsInt8).toByteArray(),
            "Cannot read bool by index 4" },
        { "user list no list", readUsers, noList, "Cannot create ArgList from QByteArray" },
        { "attachment list second item a String", readAttachments,
            argsOf(goodAttachment, QString("x")).toByteArray(), "Cannot read QByteArray by index 1" },
        { "attachment list bad element", readAttachments, argsOf(goodAttachment, nineItems).toByteArray(),
            "Cannot read qint64 by index 9" },
        { "attachment list no list", readAttachments, noList, "Cannot create ArgList from QByteArray" },
    };
    for (const Case& c : cases) {
        // A fresh capture per case, so each case's lines are checked alone.
        LogCapture log;
        EXPECT_TRUE(c.failsAndKeeps(c.bytes)) << c.name;
        // The expected text goes through quoted to match how qCritical prints a QString, in
        // quotes.
        EXPECT_EQ(log.texts(QtCriticalMsg), QStringList { quoted(c.line) }) << c.name;
    }
}
