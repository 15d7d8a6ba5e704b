#pragma once

#include "prime/Version.h"

#include <QString>

// The release of this server: what the version option prints, what the
// application object reports as its version and what the log's first lines
// show.
Version halvetServerVersion();

// Its text form, "2.6.1.25102514".
QString halvetServerVersionText();
