/*
 * Converts the response carrying a created attachment to and from an ArgList. The body is the
 * request id and error from the Response base, then the attachment serialized into one ByteArray
 * by AttachmentSerializer. The value constructor always sets no error, so fromArgs patches the
 * error it read into m_error afterwards. toString starts from the base's text and appends the
 * attachment.
 */
#include "CreateAttachmentResponse.h"

#include "impl/ArgListLogText.h"
#include "impl/AttachmentSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

CreateAttachmentResponse::CreateAttachmentResponse()
    : Response(NetworkMessageType::CreateAttachmentResponse)
{
}

// ResponseError() gives NoError here. Carrying another error requires assigning m_error
// afterwards, as fromArgs does.
CreateAttachmentResponse::CreateAttachmentResponse(qint32 requestId, const Attachment& attachment)
    : Response(NetworkMessageType::CreateAttachmentResponse, requestId, ResponseError())
    , m_attachment(attachment)
{
}

CreateAttachmentResponse CreateAttachmentResponse::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    ResponseError error;
    QByteArray attachmentBytes;
    Attachment attachment;
    // readRequestIdAndError consumes items 0 and 1, so the attachment is item 2. Deserializing
    // runs only once the earlier reads have succeeded.
    if (!readRequestIdAndError(args, &requestId, &error) || !args.get(2, &attachmentBytes)
        || !AttachmentSerializer::fromByteArray(attachmentBytes, &attachment)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return CreateAttachmentResponse();
    }
    CreateAttachmentResponse response(requestId, attachment);
    // The constructor forces NoError, so the error read from item 1 must be copied in afterwards
    // to survive.
    response.m_error = error;
    return response;
}

ArgList CreateAttachmentResponse::toArgs() const
{
    ArgList args = requestIdAndErrorArgs();
    args.append(AttachmentSerializer::toByteArray(m_attachment));
    return args;
}

QString CreateAttachmentResponse::toString() const
{
    // Seeding the builder with Response::toString() puts the request id and error into the text
    // before the attachment.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::CreateAttachmentResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_attachment.toString()"), m_attachment.toString());
    return builder.toString();
}

} // namespace client_server_protocol
