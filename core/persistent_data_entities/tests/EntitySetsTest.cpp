/*
 * Tests five keyed record sets (users, rooms, user-to-room relations, attachments and text
 * messages), each of which keeps one record per key in ascending key order. A typed suite drives
 * all five through SetTraits: it compares each set with std::map under random operations, checks
 * which records the list constructor keeps when keys repeat, and checks that copies share their
 * storage until one is changed. Tests written for single sets then cover insert positions,
 * lookups, removals, filters, id lists and text forms. Each record carries a payload number in a
 * field the set ignores, so a test can tell which version of a key the set holds.
 */
#include "sets/AttachmentSet.h"
#include "sets/RoomSet.h"
#include "sets/TextMessageSet.h"
#include "sets/UserSet.h"
#include "sets/UserToRoomRelationSet.h"

#include "EntityTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace {

// The payload is stored as the user name text, and isAdmin feeds the usersByIsAdmin filter.
User user(qint64 id, int payload = 0, bool isAdmin = false)
{
    return User(id, QString::number(payload), QString(), UserStatus::Active, isAdmin, UserProperties(), 0, 0);
}

// The payload is stored as the room name text.
Room room(qint64 id, int payload = 0)
{
    return Room(id, RoomType::Public, QString::number(payload), RoomProperties(), 0, 0);
}

// The payload rides in the personal permission layer, one bit per member
// (Denied or Granted), which the set never looks at.
UserToRoomRelation relation(qint64 userId, qint64 roomId, int payload = 0)
{
    RoomPermissions permissions;
    // Bit key-1 of the payload sets permission key to Granted, and a clear bit sets it to Denied;
    // relationPayload reads the bits back the same way.
    for (int key = 1; key <= RoomPermissions::MemberCount; ++key)
        permissions.setStateOfKey(
            key, (payload >> (key - 1)) & 1 ? PermissionState::Granted : PermissionState::Denied);
    UserToRoomRelationProperties properties;
    properties.setPersonalRoomPermissions(permissions);
    return UserToRoomRelation(userId, roomId, properties);
}

int relationPayload(const UserToRoomRelation& r)
{
    int payload = 0;
    for (int key = 1; key <= RoomPermissions::MemberCount; ++key) {
        if (r.properties().personalRoomPermissions().stateOfKey(key) == PermissionState::Granted)
            payload |= 1 << (key - 1);
    }
    return payload;
}

// The payload is stored as the file name text.
Attachment attachment(qint64 id, int payload = 0)
{
    return Attachment(id, 1, 1, AttachmentState::Initial, QString::number(payload), 0, QByteArray(),
        AttachmentProperties(), 0, 0);
}

// The payload is stored as the message text.
TextMessage textMessage(qint64 id, int payload = 0)
{
    return TextMessage(id, 1, 1, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
        QString::number(payload), TextMessageProperties(), 0, 0);
}

// How the random test drives each set: build a record from a key and a
// payload (a number carried in a field the set does not look at), read both
// back, and use the set's own lookup and removal where it has them.
template <typename Set> struct SetTraits;

template <> struct SetTraits<UserSet>
{
    using Key = qint64;
    // For the attachment and text message sets this flag is false, so the random test only inserts
    // records into them.
    static constexpr bool hasLookupAndRemove = true;
    static User make(Key key, int payload) { return user(key, payload); }
    static Key keyOf(const User& r) { return r.userId(); }
    static int payloadOf(const User& r) { return r.userName().toInt(); }
    static User lookup(const UserSet& s, Key key) { return s.userByUserId(key); }
    static void remove(UserSet& s, Key key) { s.remove(key); }
    // A reference is returned so that the tests can compare constData() pointers to check whether
    // two sets share storage.
    static const QList<User>& records(const UserSet& s) { return s.users(); }
};

template <> struct SetTraits<RoomSet>
{
    using Key = qint64;
    static constexpr bool hasLookupAndRemove = true;
    static Room make(Key key, int payload) { return room(key, payload); }
    static Key keyOf(const Room& r) { return r.roomId(); }
    static int payloadOf(const Room& r) { return r.roomName().toInt(); }
    static Room lookup(const RoomSet& s, Key key) { return s.roomByRoomId(key); }
    static void remove(RoomSet& s, Key key) { s.remove(key); }
    static const QList<Room>& records(const RoomSet& s) { return s.rooms(); }
};

template <> struct SetTraits<UserToRoomRelationSet>
{
    using Key = std::pair<qint64, qint64>;
    static constexpr bool hasLookupAndRemove = true;
    static UserToRoomRelation make(Key key, int payload) { return relation(key.first, key.second, payload); }
    static Key keyOf(const UserToRoomRelation& r) { return { r.userId(), r.roomId() }; }
    static int payloadOf(const UserToRoomRelation& r) { return relationPayload(r); }
    static UserToRoomRelation lookup(const UserToRoomRelationSet& s, Key key)
    {
        return s.userToRoomRelation(key.first, key.second);
    }
    static void remove(UserToRoomRelationSet& s, Key key) { s.remove(key.first, key.second); }
    static const QList<UserToRoomRelation>& records(const UserToRoomRelationSet& s)
    {
        return s.userToRoomRelations();
    }
};

template <> struct SetTraits<AttachmentSet>
{
    using Key = qint64;
    static constexpr bool hasLookupAndRemove = false;
    static Attachment make(Key key, int payload) { return attachment(key, payload); }
    static Key keyOf(const Attachment& r) { return r.attachmentId(); }
    static int payloadOf(const Attachment& r) { return r.fileName().toInt(); }
    static const QList<Attachment>& records(const AttachmentSet& s) { return s.attachments(); }
};

template <> struct SetTraits<TextMessageSet>
{
    using Key = qint64;
    static constexpr bool hasLookupAndRemove = false;
    static TextMessage make(Key key, int payload) { return textMessage(key, payload); }
    static Key keyOf(const TextMessage& r) { return r.textMessageId(); }
    static int payloadOf(const TextMessage& r) { return r.text().toInt(); }
    static const QList<TextMessage>& records(const TextMessageSet& s) { return s.textMessages(); }
};

template <typename Set> class EntitySetTest : public ::testing::Test
{
};

using AllSets = ::testing::Types<UserSet, RoomSet, UserToRoomRelationSet, AttachmentSet, TextMessageSet>;
TYPED_TEST_SUITE(EntitySetTest, AllSets);

// Only declared here; each key type used by the sets has its own specialisation.
template <typename Key> Key randomKey(std::mt19937& random);

template <> qint64 randomKey<qint64>(std::mt19937& random)
{
    // Keys range from -20 to 20, 41 values in all, so keys repeat often and many inserts turn into
    // replacements.
    return qint64(random() % 41) - 20;
}

template <> std::pair<qint64, qint64> randomKey<std::pair<qint64, qint64>>(std::mt19937& random)
{
    // Each part ranges from -3 to 3, which gives 49 possible pairs.
    return { qint64(random() % 7) - 3, qint64(random() % 7) - 3 };
}

// Random inserts, replacements, removals and lookups over a small key range
// (negative keys included) must agree with std::map after every step, and a
// set rebuilt from its own records shuffled with repeats must equal it.
TYPED_TEST(EntitySetTest, AgreesWithStdMapUnderRandomOperations)
{
    using Traits = SetTraits<TypeParam>;
    using Key = typename Traits::Key;
    std::mt19937 random(1234);
    TypeParam set;
    std::map<Key, int> model;
    for (int step = 0; step < 3000; ++step) {
        const Key key = randomKey<Key>(random);
        const int operation = int(random() % 10);
        // Operations 0 to 5 insert (about 60% of steps), 6 and 7 remove, and 8 and 9 look up. The
        // "if constexpr" keeps the remove and lookup calls from being compiled for sets that do
        // not provide them.
        if (operation < 6 || !Traits::hasLookupAndRemove) {
            set.insertOrUpdate(Traits::make(key, step));
            // The step number is used as the payload, so each version of a key carries a value no
            // other version has.
            model[key] = step;
        } else if constexpr (Traits::hasLookupAndRemove) {
            if (operation < 8) {
                Traits::remove(set, key);
                model.erase(key);
            } else {
                const auto found = Traits::lookup(set, key);
                const auto m = model.find(key);
                // Looking up an absent key must give a null record.
                ASSERT_EQ(found.isNull(), m == model.end()) << step;
                if (m != model.end()) {
                    ASSERT_EQ(Traits::keyOf(found), key) << step;
                    ASSERT_EQ(Traits::payloadOf(found), m->second) << step;
                }
            }
        }
        // After every step, the size and the iteration order must match the model's keys in
        // ascending order.
        ASSERT_EQ(set.size(), qsizetype(model.size())) << step;
        auto m = model.cbegin();
        for (const auto& record : set) {
            ASSERT_EQ(Traits::keyOf(record), m->first) << step;
            ASSERT_EQ(Traits::payloadOf(record), m->second) << step;
            ++m;
        }
        if (step % 100 == 0) {
            auto records = Traits::records(set);
            // The argument is taken before the append, so the first half of the records is added
            // again as duplicates. Since the duplicates carry the same payloads, the rebuilt set
            // must match whichever copy of each key the constructor keeps.
            records += Traits::records(set).mid(0, records.size() / 2);
            std::shuffle(records.begin(), records.end(), random);
            const TypeParam rebuilt(records);
            ASSERT_EQ(rebuilt.size(), set.size()) << step;
            for (qsizetype i = 0; i < set.size(); ++i) {
                ASSERT_EQ(Traits::keyOf(Traits::records(rebuilt)[i]), Traits::keyOf(Traits::records(set)[i]));
                ASSERT_EQ(Traits::payloadOf(Traits::records(rebuilt)[i]),
                    Traits::payloadOf(Traits::records(set)[i]));
            }
        }
    }
}

// Which of several records with one key the list constructor keeps is left
// open (its sort is unstable): only that exactly one of them survives.
TYPED_TEST(EntitySetTest, ListConstructorKeepsOneRecordPerKey)
{
    using Traits = SetTraits<TypeParam>;
    using Key = typename Traits::Key;
    std::mt19937 random(99);
    QList<decltype(Traits::make(Key(), 0))> records;
    std::map<Key, std::set<int>> given;
    // 200 records are spread over at most 41 keys, and given collects every payload that was used
    // for each key.
    for (int i = 0; i < 200; ++i) {
        const Key key = randomKey<Key>(random);
        records.append(Traits::make(key, i));
        given[key].insert(i);
    }
    const TypeParam set(records);
    ASSERT_EQ(set.size(), qsizetype(given.size()));
    auto g = given.cbegin();
    for (const auto& record : set) {
        EXPECT_EQ(Traits::keyOf(record), g->first);
        // The surviving record must be one of those given for its key.
        EXPECT_TRUE(g->second.count(Traits::payloadOf(record)));
        ++g;
    }
    // An empty list must build an empty set.
    EXPECT_EQ(TypeParam(decltype(records)()).size(), 0);
}

TYPED_TEST(EntitySetTest, CopiesShareRecordsUntilChanged)
{
    using Traits = SetTraits<TypeParam>;
    using Key = typename Traits::Key;
    std::mt19937 random(5);
    TypeParam original;
    for (int i = 0; i < 20; ++i)
        original.insertOrUpdate(Traits::make(randomKey<Key>(random), i));
    TypeParam copy = original;
    // Right after the copy, both sets point at the same record storage.
    EXPECT_EQ(Traits::records(copy).constData(), Traits::records(original).constData());
    const qsizetype size = original.size();
    // The first record's key is overwritten with payload 1000. This must detach the copy and leave
    // the original unchanged.
    copy.insertOrUpdate(Traits::make(Traits::keyOf(Traits::records(original).first()), 1000));
    EXPECT_NE(Traits::records(copy).constData(), Traits::records(original).constData());
    EXPECT_EQ(original.size(), size);
    // The original's payloads are all below 20, so 1000 can only come from the copy.
    EXPECT_NE(Traits::payloadOf(Traits::records(original).first()), 1000);
    EXPECT_EQ(Traits::payloadOf(Traits::records(copy).first()), 1000);
}

QList<qint64> userIdsOf(const UserSet& set)
{
    QList<qint64> ids;
    for (const User& u : set)
        ids.append(u.userId());
    return ids;
}

TEST(UserSetTest, InsertOrUpdateAtEveryPosition)
{
    struct Step
    {
        qint64 id;
        int payload;
        QList<qint64> ids;
        qsizetype changedIndex;
    };
    const QList<Step> steps = {
        { 10, 1, { 10 }, 0 }, // empty: append
        { 20, 2, { 10, 20 }, 1 }, // above the last: append
        { 20, 3, { 10, 20 }, 1 }, // equal to the last: replace the last
        { 30, 4, { 10, 20, 30 }, 2 }, // append
        { 20, 5, { 10, 20, 30 }, 1 }, // a middle key: replace in place
        { -5, 6, { -5, 10, 20, 30 }, 0 }, // below the first: insert in front
        { 15, 7, { -5, 10, 15, 20, 30 }, 2 },
        { 0, 8, { -5, 0, 10, 15, 20, 30 }, 1 },
    };
    UserSet set;
    for (const Step& s : steps) {
        // An odd payload marks the user as an admin, so a replacement can be seen to change more
        // than the name.
        set.insertOrUpdate(user(s.id, s.payload, s.payload % 2));
        ASSERT_EQ(userIdsOf(set), s.ids) << s.id;
        EXPECT_EQ(set.users().at(s.changedIndex).userName(), QString::number(s.payload));
        // The whole record is taken, not only some fields.
        EXPECT_EQ(set.users().at(s.changedIndex).isAdmin(), bool(s.payload % 2));
    }
    // userIds() follows the same ascending order as iteration.
    EXPECT_EQ(set.userIds().toList(), steps.last().ids);
}

TEST(UserSetTest, LookupRemoveAndFilters)
{
    // Id 5 appears twice, and either copy may survive; both are admins, so the admin filters below
    // give the same result either way.
    UserSet set(QList<User> { user(5, 1, true), user(3, 2), user(5, 3, true), user(1, 4), user(-2, 5) });
    EXPECT_EQ(userIdsOf(set), (QList<qint64> { -2, 1, 3, 5 }));

    EXPECT_TRUE(set.userByUserId(4).isNull());
    EXPECT_FALSE(set.userByUserId(3).isNull());
    const UserSet before = set;
    // Removing an id that is absent leaves the set unchanged.
    set.remove(4);
    EXPECT_EQ(userIdsOf(set), userIdsOf(before));
    set.remove(3);
    EXPECT_EQ(userIdsOf(set), (QList<qint64> { -2, 1, 5 }));

    // Unknown ids and repeated ids are ignored, and the result comes back in ascending order.
    EXPECT_EQ(userIdsOf(before.usersByUserIds({ 5, 99, -2, 5, 3, -7 })), (QList<qint64> { -2, 3, 5 }));
    EXPECT_TRUE(before.usersByUserIds({}).isEmpty());
    EXPECT_EQ(userIdsOf(before.usersByIsAdmin(true)), (QList<qint64> { 5 }));
    EXPECT_EQ(userIdsOf(before.usersByIsAdmin(false)), (QList<qint64> { -2, 1, 3 }));
    EXPECT_TRUE(UserSet(QList<User> { user(1), user(2) }).usersByIsAdmin(true).isEmpty());

    EXPECT_EQ(UserSet(QList<User> { user(7), user(1), user(2) }).toString(), "UserSet[1, 2, 7]");
    EXPECT_EQ(UserSet().toString(), "UserSet[]");
    EXPECT_TRUE(UserSet().userIds().isEmpty());
}

TEST(RoomSetTest, LookupFiltersAndText)
{
    const RoomSet set(QList<Room> { room(3, 1), room(-1, 2), room(8, 3) });
    EXPECT_EQ(set.roomIds().toList(), (QList<qint64> { -1, 3, 8 }));
    EXPECT_EQ(set.roomByRoomId(8).roomName(), "3");
    EXPECT_TRUE(set.roomByRoomId(4).isNull());
    // Id 2 is absent and id 8 is asked for twice; the result is a set, with id 8 in it once.
    EXPECT_EQ(set.roomsByRoomIds({ 8, 8, 2, -1 }).roomIds().toList(), (QList<qint64> { -1, 8 }));
    // The text form joins the records' own text forms with ", " in id order.
    EXPECT_EQ(set.toString(),
        "RoomSet[" + room(-1, 2).toString() + ", " + room(3, 1).toString() + ", " + room(8, 3).toString()
            + "]");
    EXPECT_EQ(RoomSet().toString(), "RoomSet[]");
}

TEST(UserToRoomRelationSetTest, PairKeysAndIdLists)
{
    UserToRoomRelationSet set(
        QList<UserToRoomRelation> { relation(2, 10, 3), relation(1, 20, 2), relation(1, 10, 1) });
    // Same user, other room: both kept; same pair: one.
    set.insertOrUpdate(relation(1, 20, 4));
    ASSERT_EQ(set.size(), 3);
    EXPECT_EQ(relationPayload(set.userToRoomRelation(1, 20)), 4);
    // The pair (2, 20) is absent, even though user 2 and room 20 each appear in other relations.
    EXPECT_TRUE(set.userToRoomRelation(2, 20).isNull());

    EXPECT_EQ(set.userIds().toList(), (QList<qint64> { 1, 2 }));
    EXPECT_EQ(set.roomIds().toList(), (QList<qint64> { 10, 20 }));
    const QMap<qint64, FlatSet<qint64>> expectedMap { { 10, FlatSet<qint64> { 1, 2 } },
        { 20, FlatSet<qint64> { 1 } } };
    // The map gives, for each room id, the set of user ids related to it.
    EXPECT_EQ(set.roomIdToUserIdsMap(), expectedMap);
    EXPECT_EQ(set.toString(),
        "UserToRoomRelationSet[1:10:" + relation(1, 10, 1).properties().toString()
            + ", 1:20:" + relation(1, 20, 4).properties().toString()
            + ", 2:10:" + relation(2, 10, 3).properties().toString() + "]");

    // Removing a pair that is absent changes nothing.
    set.remove(1, 30);
    EXPECT_EQ(set.size(), 3);
    set.remove(1, 10);
    // After (1, 10) is removed, room 10 keeps only user 2.
    EXPECT_EQ(set.roomIdToUserIdsMap(),
        (QMap<qint64, FlatSet<qint64>> { { 10, FlatSet<qint64> { 2 } }, { 20, FlatSet<qint64> { 1 } } }));

    const UserToRoomRelationSet empty;
    EXPECT_TRUE(empty.userIds().isEmpty());
    EXPECT_TRUE(empty.roomIds().isEmpty());
    EXPECT_TRUE(empty.roomIdToUserIdsMap().isEmpty());
    EXPECT_EQ(empty.toString(), "UserToRoomRelationSet[]");
}

TEST(TextMessageAndAttachmentSetTest, SingleMessageAndIds)
{
    // The constructor that takes a single message gives a set with one record.
    const TextMessageSet one(textMessage(4, 1));
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.textMessages().first().textMessageId(), 4);
    EXPECT_EQ(one.toString(), "TextMessageSet[" + textMessage(4, 1).toString() + "]");
    // A null message is still kept as a record.
    const TextMessageSet ofNull { TextMessage() };
    ASSERT_EQ(ofNull.size(), 1);
    EXPECT_TRUE(ofNull.textMessages().first().isNull());
    EXPECT_EQ(TextMessageSet().toString(), "TextMessageSet[]");

    // The duplicate attachment 9 is kept once, and the ids come back in ascending order.
    const AttachmentSet attachments(QList<Attachment> { attachment(9), attachment(2), attachment(9) });
    EXPECT_EQ(attachments.attachmentIds().toList(), (QList<qint64> { 2, 9 }));
}

} // namespace
