#pragma once

#include "intercom/UserIntercomSummary.h"

class Engine;

// Reduces what a user asks of the intercom to what he may do: each room of
// the four sets stays only where the user's effective permission for that
// use is granted (receive audio: listen; stream audio: talk; receive camera:
// watch video; stream camera: stream video).
class UserIntercomSummaryPermissionFilter
{
public:
    // The summary of the same user with the allowed rooms, each set
    // ascending without repeats; the null summary for a null one. Reads
    // through the engine; main thread only.
    static UserIntercomSummary filter(Engine* engine, const UserIntercomSummary& summary);
};
