#pragma once

#include <QString>

namespace server_app {

// The database holds password hashes and live session ids, the log files the
// first start's passwords: nothing the server writes is for other local
// users. From this call on, every file the process creates is readable and
// writable by its own account only (0600) and every folder 0700, whatever
// the umask it was started with (the file-creation mask is narrowed to 077;
// a mask that is narrower already stays).
void restrictNewFilesToOwner();

// For a storage folder made by an earlier version, or by hand: makes the
// folder 0700 and each of the given files in it that exists 0600. Returns
// false (and logs a warning naming the path) when a mode could not be set;
// the caller goes on, as the files are still the server's own.
bool restrictToOwner(const QString& folderPath, const QStringList& fileNames);

} // namespace server_app
