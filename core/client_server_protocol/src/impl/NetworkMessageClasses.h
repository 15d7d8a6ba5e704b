#pragma once

// Every message class, so that the switches expanded from the type table see
// every binding. A new message class adds its header here.
#include "LoginRequest.h"
#include "LoginResponse.h"
#include "LogoutRequest.h"
#include "ServerErrorEvent.h"
