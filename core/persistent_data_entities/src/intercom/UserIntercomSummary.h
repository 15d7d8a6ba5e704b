#pragma once

#include "sets/FlatSet.h"

#include <QString>

// Which rooms' intercom a user listens to and talks into, for audio and for
// camera video. A plain copyable value; the default is the null summary.
class UserIntercomSummary
{
public:
    // The null summary: user 0, four empty sets.
    UserIntercomSummary() = default;
    UserIntercomSummary(qint64 userId, const FlatSet<qint64>& roomIdsToReceiveAudioFrom,
        const FlatSet<qint64>& roomIdsToStreamAudioTo, const FlatSet<qint64>& roomIdsToReceiveCameraFrom,
        const FlatSet<qint64>& roomIdsToStreamCameraTo);

    bool isNull() const { return m_isNull; }
    qint64 userId() const { return m_userId; }
    const FlatSet<qint64>& roomIdsToReceiveAudioFrom() const { return m_roomIdsToReceiveAudioFrom; }
    const FlatSet<qint64>& roomIdsToStreamAudioTo() const { return m_roomIdsToStreamAudioTo; }
    const FlatSet<qint64>& roomIdsToReceiveCameraFrom() const { return m_roomIdsToReceiveCameraFrom; }
    const FlatSet<qint64>& roomIdsToStreamCameraTo() const { return m_roomIdsToStreamCameraTo; }

    QString toString() const;

    // Equal when the null flag, the user id and the four sets (element by
    // element) are; != follows from it.
    friend bool operator==(const UserIntercomSummary&, const UserIntercomSummary&) = default;

private:
    bool m_isNull = true;
    qint64 m_userId = 0;
    FlatSet<qint64> m_roomIdsToReceiveAudioFrom;
    FlatSet<qint64> m_roomIdsToStreamAudioTo;
    FlatSet<qint64> m_roomIdsToReceiveCameraFrom;
    FlatSet<qint64> m_roomIdsToStreamCameraTo;
};
