#pragma once

#include "chart/UsersToRoomsChart.h"

class Engine;

// Builds the users-to-rooms chart of one target user by reading through the
// engines: the users the target must know (everybody for an administrator;
// otherwise the members of the target's rooms and everyone who wrote there),
// the target's rooms, and every membership in those rooms. Reads only. Main
// thread only; the finished chart may cross threads.
class UsersToRoomsChartBuilder
{
public:
    // The engine is not owned and must outlive the builder.
    UsersToRoomsChartBuilder(qint64 targetUserId, Engine* engine);

    // Never the null chart: a target that does not exist is logged at
    // critical level and left out.
    UsersToRoomsChart build() const;

private:
    qint64 m_targetUserId;
    Engine* m_engine;
};
