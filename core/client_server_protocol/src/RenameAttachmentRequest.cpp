/*
 * Converts the rename-attachment request to and from an argument list, and renders it as text for
 * logs. toArgs writes the request id, then the attachment id, then the new name. fromArgs reads
 * those same three positions and builds a non-null request from them. If any position does not
 * read, fromArgs logs the whole list and returns the null request instead of a partly filled one.
 */
#include "RenameAttachmentRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

RenameAttachmentRequest::RenameAttachmentRequest()
    : Request(NetworkMessageType::RenameAttachmentRequest)
    , m_attachmentId(0)
{
}

RenameAttachmentRequest::RenameAttachmentRequest(
    qint32 requestId, qint64 attachmentId, const QString& attachmentFileName)
    : Request(NetworkMessageType::RenameAttachmentRequest, requestId)
    , m_attachmentId(attachmentId)
    , m_attachmentFileName(attachmentFileName)
{
}

RenameAttachmentRequest RenameAttachmentRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 attachmentId = 0;
    QString attachmentFileName;
    // The || stops at the first item that is missing or of the wrong type, so later positions are
    // not read. The partly set locals are then thrown away.
    if (!args.get(0, &requestId) || !args.get(1, &attachmentId) || !args.get(2, &attachmentFileName)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return RenameAttachmentRequest();
    }
    return RenameAttachmentRequest(requestId, attachmentId, attachmentFileName);
}

ArgList RenameAttachmentRequest::toArgs() const
{
    // The request id must come first, at position 0, because fromArgs reads it from there. The two
    // appends that follow put the attachment id at 1 and the name at 2.
    ArgList args = requestIdArgs();
    args.append(m_attachmentId);
    args.append(m_attachmentFileName);
    return args;
}

QString RenameAttachmentRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::RenameAttachmentRequest::toString")));
    // A null request shows m_isNull as true, which tells it apart from a real request whose id and
    // name happen to be 0 and empty.
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_attachmentId"), m_attachmentId);
    builder.add(QStringLiteral("m_attachmentFileName"), m_attachmentFileName);
    return builder.toString();
}

} // namespace client_server_protocol
