#pragma once

#include "NetworkMessageClass.h"
#include "Response.h"

#include <QByteArray>
#include <QMap>

namespace client_server_protocol {

// The thumbnail image of each user asked for, by user id. Never compressed
// (the images are already); carries no error item.
class UserThumbnailsResponse : public Response
{
public:
    // The null response: no thumbnails.
    UserThumbnailsResponse();
    UserThumbnailsResponse(qint32 requestId, const QMap<qint64, QByteArray>& userThumbnails);

    const QMap<qint64, QByteArray>& userThumbnails() const { return m_userThumbnails; }

    // [Int32 request id, Int32 n, then n pairs of Int64 user id and ByteArray
    // thumbnail], users ascending; items after the n pairs are ignored. A
    // user given twice keeps the later thumbnail; n of 0 or less gives no
    // thumbnails. Always NoError. The null object after a "Wrong args:" line
    // when an item is missing or of another type, n pairs short included.
    static UserThumbnailsResponse fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The number of thumbnails only.
    QString toString() const override;

private:
    QMap<qint64, QByteArray> m_userThumbnails;
};

HALVET_NETWORK_MESSAGE_CLASS(UserThumbnailsResponse)

} // namespace client_server_protocol
