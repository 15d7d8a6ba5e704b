/*
 * Builds, reads and writes the answer that tells a client whether the server holds an attachment's
 * file, and how many of its bytes. Unlike the other responses, its body starts with the request id
 * and has no error item. So the constructor fixes the error to a default ResponseError, and toArgs
 * starts from requestIdArgs.
 */
#include "AttachmentFileInfoResponse.h"

#include "impl/ArgListLogText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

AttachmentFileInfoResponse::AttachmentFileInfoResponse()
    : Response(NetworkMessageType::AttachmentFileInfoResponse)
    , m_attachmentId(0)
    , m_isFileExistOnServer(false)
    , m_uploadedPartSize(0)
{
}

AttachmentFileInfoResponse::AttachmentFileInfoResponse(
    qint32 requestId, qint64 attachmentId, bool isFileExistOnServer, qint64 uploadedPartSize)
    : Response(NetworkMessageType::AttachmentFileInfoResponse, requestId, ResponseError())
    , m_attachmentId(attachmentId)
    , m_isFileExistOnServer(isFileExistOnServer)
    , m_uploadedPartSize(uploadedPartSize)
{
}

AttachmentFileInfoResponse AttachmentFileInfoResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    qint64 attachmentId = 0;
    bool isFileExistOnServer = false;
    qint64 uploadedPartSize = 0;
    // Each get fills its local in order and stops at the first one that fails. [3, 42, true, 4096]
    // reads as request 3, attachment 42, file present with 4096 bytes.
    if (!args.get(0, &requestId) || !args.get(1, &attachmentId) || !args.get(2, &isFileExistOnServer)
        || !args.get(3, &uploadedPartSize)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return AttachmentFileInfoResponse();
    }
    return AttachmentFileInfoResponse(requestId, attachmentId, isFileExistOnServer, uploadedPartSize);
}

ArgList AttachmentFileInfoResponse::toArgs() const
{
    // Uses requestIdArgs rather than the error-carrying form, so the written body matches what
    // fromArgs reads.
    ArgList args = requestIdArgs();
    args.append(m_attachmentId);
    args.append(m_isFileExistOnServer);
    args.append(m_uploadedPartSize);
    return args;
}

QString AttachmentFileInfoResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AttachmentFileInfoResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_attachmentId"), m_attachmentId);
    builder.add(QStringLiteral("m_isFileExistOnServer"), m_isFileExistOnServer);
    builder.add(QStringLiteral("m_uploadedPartSize"), m_uploadedPartSize);
    return builder.toString();
}

} // namespace client_server_protocol
