#pragma once

// monotonicMillis() lives with MillisClock, the clock every component reads.
#include "MillisClock.h"
