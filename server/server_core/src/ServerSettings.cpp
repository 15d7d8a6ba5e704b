#include "ServerSettings.h"

#include "prime/ToStringBuilder.h"

QString ServerSettings::toString() const
{
    ToStringBuilder builder(QStringLiteral("ServerSettings"));
    builder.add(QStringLiteral("listenHostPort.toString()"), listenHostPort.toString());
    builder.add(QStringLiteral("isCloudMode"), isCloudMode);
    builder.add(QStringLiteral("attachmentsDirPath"), attachmentsDirPath);
    builder.add(QStringLiteral("webApiSessionTimeoutInSec"), webApiSessionTimeoutInSec);
    builder.add(QStringLiteral("mobileSessionTimeoutInSec"), mobileSessionTimeoutInSec);
    return builder.toString();
}
