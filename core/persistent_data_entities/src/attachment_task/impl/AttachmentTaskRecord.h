#pragma once

#include "prime/ToStringBuilder.h"

#include <QString>

namespace persistent_data_entities_impl {

// The shape both attachment task records share: the attachment the transfer
// belongs to (also the task's key), the local file, and the transfer state.
// `Derived` names itself through kClassName for the text form.
template <typename Derived, typename State> class AttachmentTaskRecord
{
public:
    bool isNull() const { return m_isNull; }
    qint64 attachmentId() const { return m_attachmentId; }
    const QString& filePathName() const { return m_filePathName; }
    State state() const { return m_state; }

    QString toString() const
    {
        ToStringBuilder b(QString::fromLatin1(Derived::kClassName));
        b.add(QStringLiteral("m_isNull"), m_isNull);
        b.add(QStringLiteral("m_attachmentId"), m_attachmentId);
        b.add(QStringLiteral("m_filePathName"), m_filePathName);
        b.add(QStringLiteral("m_state.name()"), m_state.name());
        return b.toString();
    }

    friend bool operator==(const Derived& a, const Derived& b)
    {
        return a.m_isNull == b.m_isNull && a.m_attachmentId == b.m_attachmentId
            && a.m_filePathName == b.m_filePathName && a.m_state == b.m_state;
    }
    friend bool operator!=(const Derived& a, const Derived& b) { return !(a == b); }

protected:
    AttachmentTaskRecord() = default;
    // Takes the values as they are: the engines decide what a valid task is.
    AttachmentTaskRecord(qint64 attachmentId, const QString& filePathName, State state)
        : m_isNull(false)
        , m_attachmentId(attachmentId)
        , m_filePathName(filePathName)
        , m_state(state)
    {
    }

private:
    bool m_isNull = true;
    qint64 m_attachmentId = 0;
    QString m_filePathName;
    State m_state = State::Active;
};

} // namespace persistent_data_entities_impl
