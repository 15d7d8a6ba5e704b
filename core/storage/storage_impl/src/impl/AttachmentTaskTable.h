#pragma once

#include "impl/DaoContext.h"
#include "sqlite/SQLiteStatementWrapper.h"

#include <QList>

namespace storage_impl {

// The statements of one attachment task table. Each member points at a
// constant with static storage: the statement cache keys on the address.
struct AttachmentTaskSql
{
    const char* createTable;
    const char* insertOrReplace;
    const char* deleteByAttachmentId;
    const char* selectByAttachmentId;
    const char* selectAll;
};

// The upload and download task tables have one shape (attachment id, file
// path, state) and differ only in their names and state type; both DAOs
// forward to this.
template <typename Task> class AttachmentTaskTable
{
public:
    using State = decltype(Task().state());

    // Creates the table when missing.
    AttachmentTaskTable(DaoContext* context, const AttachmentTaskSql& sql)
        : m_context(context)
        , m_sql(sql)
    {
        m_context->exec(m_sql.createTable);
    }

    void insertOrReplace(const Task& task)
    {
        SQLiteStatementWrapper insert(m_context->statement(m_sql.insertOrReplace));
        insert.bind(task.attachmentId()).bind(task.filePathName()).bind(qint32(task.state().toInt()));
        insert.exec();
    }

    void deleteByAttachmentId(qint64 attachmentId)
    {
        m_context->execWithId(m_sql.deleteByAttachmentId, attachmentId);
    }

    Task selectByAttachmentId(qint64 attachmentId)
    {
        SQLiteStatementWrapper select(m_context->statement(m_sql.selectByAttachmentId));
        select.bind(attachmentId);
        return select.nextRow() ? fromRow(select) : Task();
    }

    QList<Task> selectAll()
    {
        SQLiteStatementWrapper select(m_context->statement(m_sql.selectAll));
        return readRows(select, fromRow);
    }

private:
    static Task fromRow(SQLiteStatementWrapper& row)
    {
        const qint64 attachmentId = row.readInt64();
        const QString filePathName = row.readString();
        const State state = State::fromInt(row.readInt());
        return Task(attachmentId, filePathName, state);
    }

    DaoContext* m_context = nullptr;
    AttachmentTaskSql m_sql;
};

} // namespace storage_impl
