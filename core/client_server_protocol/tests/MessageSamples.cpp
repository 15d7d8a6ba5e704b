#include "MessageSamples.h"

#include "impl/NetworkMessageClasses.h"

#include "SampleRecords.h"

using namespace client_server_protocol;

QList<std::shared_ptr<NetworkMessage>> messageSamples()
{
    const QString longText(300, QLatin1Char('t'));
    const QByteArray checksum = QByteArray::fromHex("a94a8fe5ccb19ba61c4c0873d391e987982fbbd3");
    const EntityPageList pages(QList<EntityPage>{EntityPage(1, 50, checksum), EntityPage(51, 70, checksum)});
    const EntityIdToLastModifiedMap lastModified(QMap<qint64, qint64>{{4, 1700}, {9, 1800}, {12, 1900}});
    const QMap<qint64, QByteArray> roomChecksums{{5, checksum}, {9, QByteArray()}};
    const UsersToRoomsChart chart(42, {{1, 100}, {42, 200}}, {{7, 300}},
                                  UserToRoomRelationSet({sampleRelation(42, 7, true), sampleRelation(1, 7)}));
    return {
        std::make_shared<LoginRequest>(3, "jdoe", "pw", ClientType::MacOS, "token", true),
        std::make_shared<LoginResponse>(4, LoginResponseStatus::Success, QByteArray(1024, 's'), 42, true),
        std::make_shared<LogoutRequest>(5),
        std::make_shared<LogoutResponse>(6, ResponseError("denied")),
        std::make_shared<ServerErrorEvent>("Login required"),
        std::make_shared<CreateTextMessageRequest>(7, 22, 9, TextMessageType::Meeting, TextMarkupType::TextHtml,
                                                   longText, TextMessageProperties().toByteArray()),
        std::make_shared<CreateTextMessageResponse>(8, 1234),
        std::make_shared<UpdateTextMessageRequest>(9, 1234, TextMessageType::Issue, TextMarkupType::TextCode,
                                                   longText, TextMessageProperties().toByteArray()),
        std::make_shared<UpdateTextMessageResponse>(10, ResponseError("not yours")),
        std::make_shared<DeleteTextMessageRequest>(11, 1234),
        std::make_shared<DeleteTextMessageResponse>(12, ResponseError("gone")),
        std::make_shared<SetTextMessagesReadTimestampsRequest>(13, QList<qint64>{9, 3, 9},
                                                               QList<qint64>{1700, 1600, 1800}),
        std::make_shared<SetTextMessagesReadTimestampsResponse>(14, ResponseError()),
        std::make_shared<SetIssueAssigneesRequest>(15, 1234, QList<qint64>{3, 5, 7}),
        std::make_shared<SetIssueAssigneesResponse>(16, ResponseError("no issue")),
        std::make_shared<TextMessagesInRoomRequest>(17, 22, 9, 500, 50, TextMessagesInRoomRequest::Next),
        std::make_shared<TextMessagesInRoomResponse>(
            18, 22, 9, TextMessageSet({sampleTextMessage(4), sampleTextMessage(3, longText)}),
            AttachmentSet({sampleAttachment(8, 4)}), TextMessagesInRoomResponse::CommentCountByMessageId{{3, 2}, {4, 0}}),
        std::make_shared<TextMessageSummaryChecksumsRequest>(19, 25),
        std::make_shared<TextMessageSummaryChecksumsResponse>(20, roomChecksums),
        std::make_shared<TextMessagePagesResponse>(21, 22, pages),
        std::make_shared<TextMessageIdToLastModifiedRequest>(22, 22, EntityIdRange(40, 10)),
        std::make_shared<TextMessageIdToLastModifiedResponse>(23, 22, EntityIdRange(1, 20), lastModified),
        std::make_shared<AttachmentSummaryChecksumsRequest>(24, 30),
        std::make_shared<AttachmentSummaryChecksumsResponse>(25, roomChecksums),
        std::make_shared<AttachmentPagesRequest>(26, 22, 15),
        std::make_shared<AttachmentPagesResponse>(27, 22, pages),
        std::make_shared<AttachmentIdToLastModifiedRequest>(28, 22, EntityIdRange(1, 99)),
        std::make_shared<AttachmentIdToLastModifiedResponse>(29, 22, EntityIdRange(1, 99), lastModified),
        std::make_shared<UsersToRoomsChartRequest>(30, checksum),
        std::make_shared<UsersToRoomsChartResponse>(31, chart),
    };
}
