/*
 * Builds the shared fixture values once in the SampleMessageGroups constructor and joins the four
 * group lists into the one sample list. The group methods read these members, so several messages
 * carry the same checksum, pages, chart, intercom summary or video frames.
 */
#include "MessageSampleGroups.h"

namespace message_samples {

SampleMessageGroups::SampleMessageGroups()
    : longText(300, QLatin1Char('t'))
    , checksum(QByteArray::fromHex("a94a8fe5ccb19ba61c4c0873d391e987982fbbd3"))
    , pages(QList<EntityPage> { EntityPage(1, 50, checksum), EntityPage(51, 70, checksum) })
    , lastModified(QMap<qint64, qint64> { { 4, 1700 }, { 9, 1800 }, { 12, 1900 } })
    , roomChecksums { { 5, checksum }, { 9, QByteArray() } }
    , chart(42, { { 1, 100 }, { 42, 200 } }, { { 7, 300 } },
          UserToRoomRelationSet({ sampleRelation(42, 7, true), sampleRelation(1, 7) }))
    , intercom(7, { 1, 2 }, {}, { 3 }, { 4, 5, 6 })
    , svcFrame(12, true,
          { SvcVideoFrameLayer(QSize(320, 180), 1, QByteArray(600, 'a')),
              SvcVideoFrameLayer(QSize(1280, 720), 2, QByteArray(900, 'b')) },
          QSize(1280, 720))
    , videoFrame(VideoCodingFormat::H264, QByteArray(2000, 'v'), 0, true, 40, 1000, 960, QSize(1, 90000),
          QByteArray(16, 'x'))
{
    // Key 4 maps to an empty list and key 9 to three times, so both an empty and a filled value go
    // through the ping-times writer and reader.
    pingTimes.insert(9, { 10, 20, 30 });
    pingTimes.insert(4, {});
    pingScores.insert(9, PingScore(15, 3));
    pingScores.insert(-4, PingScore(-1, 32767));
    thumbnails.insert(4, QByteArray(300, 'y'));
    thumbnails.insert(9, QByteArray::fromHex("ff00"));
}

} // namespace message_samples

QList<std::shared_ptr<client_server_protocol::NetworkMessage>> messageSamples()
{
    const message_samples::SampleMessageGroups groups;
    // The groups are joined in this fixed order; the shared pointers in the result own their
    // messages, so they stay valid after the local groups object is gone.
    return groups.accountTextRoomAndPermissionMessages() + groups.healthPresenceUserAndOptionMessages()
        + groups.layerPropertyTransferAndRegistrationMessages()
        + groups.sessionAdministrationCallAndMediaMessages();
}
