#pragma once

namespace server_app {

// Raises the process's soft limit of open files to its hard limit, so that
// every client connection, listening socket, database and temporary file
// fits under it: the usual soft limit of 1024 would stop a server at about a
// thousand clients with accept() failing. Returns the soft limit in force
// afterwards, or -1 when it cannot be read; a limit that cannot be raised is
// left as it was (logged as a warning) and the process goes on.
long raiseOpenFileLimit();

} // namespace server_app
