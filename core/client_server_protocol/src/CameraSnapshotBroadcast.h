#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"

#include <QByteArray>

namespace client_server_protocol {

// A snapshot of a user's camera, relayed as received to the users who share a
// room with that user; the user must be the sender.
class CameraSnapshotBroadcast : public NetworkMessage
{
public:
    // The null broadcast: user 0, no image.
    CameraSnapshotBroadcast();
    CameraSnapshotBroadcast(qint64 userId, const QByteArray& cameraSnapshotImageData);

    qint64 userId() const { return m_userId; }
    // The encoded image, opaque to the server.
    const QByteArray& cameraSnapshotImageData() const { return m_cameraSnapshotImageData; }

    // [Int64 user id, ByteArray image]; later items are ignored. The null
    // object after a "Wrong args:" line when either is missing or of another
    // type.
    static CameraSnapshotBroadcast fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    // The image's length only.
    QString toString() const override;

private:
    qint64 m_userId;
    QByteArray m_cameraSnapshotImageData;
};

HALVET_NETWORK_MESSAGE_CLASS(CameraSnapshotBroadcast)

} // namespace client_server_protocol
