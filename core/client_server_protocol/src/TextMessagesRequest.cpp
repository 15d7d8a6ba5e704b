/*
 * Asks for text messages by id, packing the ids into one byte array and not using one item per id.
 * toArgs writes the ids in stored order. fromArgs gets its id count from the length of the bytes
 * that arrived, then sorts the ids and drops repeats. A parsed request can therefore have fewer
 * ids, in another order, than the list the sender built.
 */
#include "TextMessagesRequest.h"

#include "impl/ArgListLogText.h"
#include "prime/ByteArrayUtil.h"
#include "prime/QListUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QByteArrayView>
#include <QDebug>
#include <QtEndian>

using client_server_protocol_impl::ArgListLogText;

namespace client_server_protocol {

namespace {

// This is the stride of one packed id. fromArgs reads 8 little-endian bytes at each step of this
// width.
constexpr qsizetype kPackedIdSize = 8;

} // namespace

TextMessagesRequest::TextMessagesRequest()
    : Request(NetworkMessageType::TextMessagesRequest)
{
}

TextMessagesRequest::TextMessagesRequest(qint32 requestId, const QList<qint64>& textMessageIds)
    : Request(NetworkMessageType::TextMessagesRequest, requestId)
    , m_textMessageIds(textMessageIds)
{
}

TextMessagesRequest TextMessagesRequest::fromArgs(const ArgList& args)
{
    qint32 requestId = 0;
    // This is a non-owning view into args, and it is used only within this call while args is
    // still alive.
    QByteArrayView packedIds;
    if (!args.get(0, &requestId) || !args.get(1, &packedIds)) {
        qCritical() << "Wrong args:" << ArgListLogText::of(args);
        return TextMessagesRequest();
    }
    // Sized by the bytes that arrived, never by anything the peer claims.
    const qsizetype count = packedIds.size() / kPackedIdSize;
    QList<qint64> textMessageIds;
    textMessageIds.reserve(count);
    // For example, 20 bytes give count 2: two ids are read and the last 4 bytes are dropped. Empty
    // bytes give 0 ids and not an error.
    for (qsizetype i = 0; i < count; ++i) {
        // qFromLittleEndian reads through a byte pointer, so ids at any offset in the view need no
        // alignment.
        textMessageIds.append(qFromLittleEndian<qint64>(packedIds.data() + i * kPackedIdSize));
    }
    // Because of this step, a list containing 5, 3, 5 arrives as 3, 5.
    QListUtil::sortUnique(textMessageIds);
    return TextMessagesRequest(requestId, textMessageIds);
}

ArgList TextMessagesRequest::toArgs() const
{
    QByteArray packedIds;
    packedIds.reserve(m_textMessageIds.size() * kPackedIdSize);
    // The ids go out as stored, unsorted and with any repeats, since only the receiving side sorts
    // them and removes repeats.
    for (qint64 id : m_textMessageIds) {
        ByteArrayUtil::appendInt64(packedIds, id);
    }
    ArgList args = requestIdArgs();
    args.append(packedIds);
    return args;
}

QString TextMessagesRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
        QStringLiteral("client_server_protocol::TextMessagesRequest::toString")));
    builder.add(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("requestId()"), m_requestId);
    builder.add(QStringLiteral("m_textMessageIds.size()"), m_textMessageIds.size());
    return builder.toString();
}

} // namespace client_server_protocol
