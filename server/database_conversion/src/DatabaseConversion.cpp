/*
 * Runs the version-8 to version-9 database conversion through one local convertor.
 */
#include "DatabaseConversion.h"

#include "V8ToV9DatabaseConvertor.h"

bool convertPreviousVersionDatabaseIfPresent(const QString& storageDirPath)
{
    V8ToV9DatabaseConvertor convertor;
    return convertor.tryToConvertIfNotExists(storageDirPath);
}
