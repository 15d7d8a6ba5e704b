#pragma once

#include "ImportUsersRequest.h"
#include "RequestHandlerOf.h"

#include <QList>
#include <QSet>

class Engine;

// An administrator creates many accounts in one request. The import runs
// with the engine's signals blocked, so no event goes out per user or
// membership; afterwards the listeners that keep state from engine events
// are brought up to date (the UDP relay's room map, the kept room display
// names), and every session of a user who existed before is told once to
// synchronise its data. The reply has no error: each element's outcome is
// in the log only.
namespace network_message_processor_impl {

class ImportUsersRequestHandler : public RequestHandlerOf<client_server_protocol::ImportUsersRequest>
{
public:
    // What one import did: the users created and the rooms that got
    // members.
    struct Outcome
    {
        QList<qint64> createdUserIds;
        QSet<qint64> joinedRoomIds;
    };

    using RequestHandlerOf::RequestHandlerOf;
    client_server_protocol::Response* handle() override;

    // Creates the users of the list, in order, with the engine's signals
    // blocked for the whole call (the previous blocking state comes back at
    // the end). Each name is trimmed and must pass the user-name check
    // (HalvetUserNameInputValidator): it is stored in the normalised form
    // the check gives, so case or space twins of a stored name are refused
    // as existing. An empty password becomes 32 random hexadecimal digits.
    // The moderated rooms must be public; the ordinary rooms are joined
    // whatever their type, except those also listed as moderated, which
    // are joined as moderator only. Every element that fails, wholly or in
    // one room, is logged at critical level and skipped.
    static Outcome doImport(const QList<client_server_protocol::UserToImport>& usersToImport, Engine* engine);
};

} // namespace network_message_processor_impl
