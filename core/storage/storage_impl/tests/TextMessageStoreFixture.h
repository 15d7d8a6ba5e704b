#pragma once

// A database file with users 1 to 4, rooms 1 to 4 and twelve messages, for
// the text-message store tests. Room 1 holds ids 1 to 10:
//
//   id author parent type     notes
//    1   1      0   Regular   read by user 1
//    2   2      0   Issue     Task, Backlog, Normal, assignee 3; read by user 2
//    3   1      2   Regular   comment
//    4   3      0   Issue     Bug, InProgress, High, unassigned
//    5   2      2   Regular   comment
//    6   1      0   Meeting   at 6000 for an hour
//    7   3      6   Regular   comment
//    8   2      0   Issue     Task, Done, Low, assignees 2 and 4, a reaction
//    9   1     -1   Regular   main thread by the old marker
//   10   2      8   Regular   comment
//
// Room 2 holds 11 (author 1, Issue: Story, Backlog, Normal, assignee 1) and
// 12 (author 3, Regular); rooms 3 and 4 are empty. Every message is created
// at id * 1000 and last modified 7 ms later. Users 1, 2 and 3 belong to
// room 1, user 1 also to room 2, user 4 to no room.
#include "StorageTestSupport.h"
#include "TextMessageDao.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

class TextMessageStoreFixture
{
public:
    // On a copy of the new-database template, so the schema is the real one.
    TextMessageStoreFixture()
    {
        m_path = m_dir.filePath(QStringLiteral("messages.db"));
        m_storage = storage_test::openStorageOnTemplateCopy(m_path);
        m_dao = m_storage->textMessageDao();
        seed();
        commit();
    }

    TextMessageDao& dao() { return *m_dao; }
    QString databaseFilePath() const { return m_path; }

    // Lets the turn's transaction commit, so other connections see the rows.
    void commit() { QCoreApplication::processEvents(); }

    void insert(const TextMessage& textMessage) { m_dao->insertTextMessage(textMessage); }
    void exec(const char* sql) { m_storage->database()->exec(sql); }

    QByteArray propertiesBlob(qint64 textMessageId)
    {
        storage_impl::SQLiteStatementWrapper select(m_storage->database()->prepareStmt(
            "SELECT PROPERTIES FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID = ?"));
        select.bind(textMessageId);
        return select.nextRow() ? select.readByteArray() : QByteArray();
    }

    void setPropertiesBlob(qint64 textMessageId, const QByteArray& blob)
    {
        storage_impl::SQLiteStatementWrapper update(m_storage->database()->prepareStmt(
            "UPDATE TEXT_MESSAGE SET PROPERTIES = ? WHERE TEXT_MESSAGE_ID = ?"));
        update.bind(blob).bind(textMessageId).exec();
    }

    // Plain text, created at `createdUtcMillis`, modified 7 ms later.
    static TextMessage message(qint64 id, qint64 userId, qint64 roomId, qint64 parentId, TextMessageType type,
        const QString& text, qint64 createdUtcMillis,
        const TextMessageProperties& properties = TextMessageProperties())
    {
        return TextMessage(id, userId, roomId, parentId, type, TextMarkupType::TextPlain, text, properties,
            createdUtcMillis, createdUtcMillis + 7);
    }

private:
    static TextMessageProperties readBy(qint64 userId, qint64 readUtcMillis)
    {
        TextMessageProperties properties;
        TextMessageReadTimestamps readTimestamps;
        readTimestamps.insert(userId, readUtcMillis);
        properties.setTextMessageReadTimestamps(readTimestamps);
        return properties;
    }

    static TextMessageProperties issue(
        IssueType type, IssueStatus status, TextMessagePriority priority, const QList<qint64>& assignees)
    {
        TextMessageProperties properties;
        properties.setIssueType(type);
        properties.setIssueStatus(status);
        properties.setPriority(priority);
        properties.setIssueAssignees(assignees);
        return properties;
    }

    void seed()
    {
        exec("INSERT INTO USER (USER_ID, USER_NAME, PASSWORD_HASH, ACCOUNT_STATUS, IS_ADMIN, "
             "CREATED_UTC_MILLIS, "
             "LAST_MODIFIED_UTC_MILLIS) VALUES (1, 'ann', '', 0, 0, 0, 0), (2, 'bob', '', 0, 0, 0, 0), "
             "(3, 'cy', '', 0, 0, 0, 0), (4, 'di', '', 0, 0, 0, 0)");
        exec("INSERT INTO ROOM (ROOM_ID, ROOM_TYPE, ROOM_NAME, CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS) "
             "VALUES "
             "(1, 1, 'one', 0, 0), (2, 0, 'two', 0, 0), (3, 1, 'three', 0, 0), (4, 1, 'four', 0, 0)");
        exec("INSERT INTO USER_TO_ROOM_RELATION (USER_ID, ROOM_ID) VALUES (1, 1), (1, 2), (2, 1), (3, 1)");

        TextMessageProperties issue2
            = issue(IssueType::Task, IssueStatus::Backlog, TextMessagePriority::Normal, { 3 });
        issue2.setTextMessageReadTimestamps(readBy(2, 2500).textMessageReadTimestamps());
        TextMessageProperties meeting;
        meeting.setDateTimeDuration(DateTimeDuration(6000, 3600000));
        TextMessageProperties issue8
            = issue(IssueType::Task, IssueStatus::Done, TextMessagePriority::Low, { 2, 4 });
        TextMessageUserReactions reactions;
        reactions.setUserReaction(4, QStringLiteral("\u2764"), 8500);
        issue8.setTextMessageUserReactions(reactions);

        const TextMessageType regular = TextMessageType::Regular;
        const TextMessageType issueType = TextMessageType::Issue;
        insert(message(1, 1, 1, 0, regular, QStringLiteral("hello"), 1000, readBy(1, 1500)));
        insert(message(2, 2, 1, 0, issueType, QStringLiteral("fix the door"), 2000, issue2));
        insert(message(3, 1, 1, 2, regular, QStringLiteral("on it"), 3000));
        insert(message(4, 3, 1, 0, issueType, QStringLiteral("leak"), 4000,
            issue(IssueType::Bug, IssueStatus::InProgress, TextMessagePriority::High, {})));
        insert(message(5, 2, 1, 2, regular, QStringLiteral("thanks"), 5000));
        insert(message(6, 1, 1, 0, TextMessageType::Meeting, QStringLiteral("stand-up"), 6000, meeting));
        insert(message(7, 3, 1, 6, regular, QStringLiteral("late"), 7000));
        insert(message(8, 2, 1, 0, issueType, QStringLiteral("paint"), 8000, issue8));
        insert(message(9, 1, 1, -1, regular, QStringLiteral("old marker"), 9000));
        insert(message(10, 2, 1, 8, regular, QStringLiteral("which colour?"), 10000));
        insert(message(11, 1, 2, 0, issueType, QStringLiteral("story"), 11000,
            issue(IssueType::Story, IssueStatus::Backlog, TextMessagePriority::Normal, { 1 })));
        insert(message(12, 3, 2, 0, regular, QStringLiteral("ok"), 12000));
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<storage_impl::StorageImpl> m_storage;
    TextMessageDao* m_dao = nullptr;
};
