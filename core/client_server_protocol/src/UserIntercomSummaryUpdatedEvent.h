#pragma once

#include "NetworkMessage.h"
#include "NetworkMessageClass.h"
#include "intercom/UserIntercomSummary.h"

namespace client_server_protocol {

// A user's intercom summary changed: the union of the summaries of all the
// user's sessions.
class UserIntercomSummaryUpdatedEvent : public NetworkMessage
{
public:
    // The null event: holds the null summary.
    UserIntercomSummaryUpdatedEvent();
    // Non-null even for a null summary.
    explicit UserIntercomSummaryUpdatedEvent(const UserIntercomSummary& userIntercomSummary);

    const UserIntercomSummary& userIntercomSummary() const { return m_userIntercomSummary; }

    // [Int64 user id, Int64List receive audio, stream audio, receive camera,
    // stream camera]; the summary's null flag is not written, so a parsed
    // summary is never null. Later items are ignored. The null object after a
    // "Wrong args:" line when an item is missing or of another type.
    static UserIntercomSummaryUpdatedEvent fromArgs(const ArgList& args);
    ArgList toArgs() const override;
    QString toString() const override;

private:
    UserIntercomSummary m_userIntercomSummary;
};

HALVET_NETWORK_MESSAGE_CLASS(UserIntercomSummaryUpdatedEvent)

} // namespace client_server_protocol
