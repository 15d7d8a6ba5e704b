// The property handlers past the permission step, where a message missing
// by then is theirs to report: the five property changes answer without a
// full stop, the reaction with one, and nothing is stored.
#include "AdministrationTestSupport.h"
#include "SetIssueStatusRequest.h"
#include "SetIssueTypeRequest.h"
#include "SetMeetingDateTimeDurationRequest.h"
#include "SetTextMessagePriorityRequest.h"
#include "SetTextMessageTypeRequest.h"
#include "SetTextMessageUserReactionRequest.h"

#include <functional>

using namespace client_server_protocol;

namespace {

class TextMessagePropertyHandlersTest : public admin_test::AdminHandlerFixture
{
};

TEST_F(TextMessagePropertyHandlersTest, AMissingMessageIsReportedInEachHandlersOwnWords)
{
    const QString bare = QStringLiteral("TextMessage not found by textMessageId=42");
    const std::pair<const char*, std::function<std::unique_ptr<Response>()>> rows[] = {
        { "type", [&] { return run(SetTextMessageTypeRequest(1, 42, TextMessageType::Issue), 2); } },
        { "meeting",
            [&] {
                return run(
                    SetMeetingDateTimeDurationRequest(2, 42, DateTimeDuration(1700000000000, 60000)), 2);
            } },
        { "issue type", [&] { return run(SetIssueTypeRequest(3, 42, IssueType::Bug), 2); } },
        { "issue status", [&] { return run(SetIssueStatusRequest(4, 42, IssueStatus::Done), 2); } },
        { "priority",
            [&] { return run(SetTextMessagePriorityRequest(5, 42, TextMessagePriority::Low), 2); } },
    };
    for (const auto& [name, request] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorOf(request().get()), commonError(bare));
    }
    EXPECT_EQ(errorOf(run(SetTextMessageUserReactionRequest(6, 42, QStringLiteral("+1")), 2).get()),
        commonError(bare + QLatin1Char('.')));
    EXPECT_EQ(eventCount(EngineEvent::TextMessagesUpdated), 0);
}

} // namespace
