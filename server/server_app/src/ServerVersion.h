#pragma once

#include <QString>

// The version the server reports on its command line and in its log.
QString halvetServerVersion();
