#pragma once

#include <QString>

// The start-up step that converts a previous-version database, once.
//
// Call it on the main thread after the storage folder has been created and
// before the database lock is taken and the storage opens its file, with the
// folder's absolute path. When the folder holds "halvet_server_database_v8.db"
// and no "halvet_server_database_v9.db" it writes the version-9 file from the
// old one, logging its progress at debug level ("Start converting database
// from v8 to v9...", one pair of lines per table, "Done converting database.
// (N ms)"); otherwise it does nothing and logs nothing.
//
// Returns false only when a conversion failed, after a critical "Database
// conversion failed:" line: the caller must then end the process with exit
// code 1. No version-9 file is left behind and the version-8 file is never
// written, so the next start tries again. True in every other case.
bool convertPreviousVersionDatabaseIfPresent(const QString& storageDirPath);
