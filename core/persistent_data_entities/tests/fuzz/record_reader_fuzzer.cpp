// Feeds arbitrary bytes to the readers of the stored option records, token
// sets, field mappings, discussion charts and server properties. Each must
// return (null or defaults on bad input) without undefined behaviour, and
// whatever it accepts must write out in a form that reads back the same.
#include "access_tokens/WebApiAccessTokens.h"
#include "directory/DirectoryFieldMapping.h"
#include "discussion_chart/DiscussionChart.h"
#include "server_options/DirectoryServerOptions.h"
#include "server_options/PushNotificationOptions.h"
#include "server_options/SelfSignedSslCertificateOptions.h"
#include "server_options/ServerSslOptions.h"
#include "server_options/SmtpServerOptions.h"
#include "server_options/UserSelfRegistrationOptions.h"
#include "server_property/ServerProperty.h"

#include "EntityFuzzSupport.h"

#include <QByteArray>

#include <cstdint>

using namespace entity_fuzz;

namespace {

// Reading what was written gives bytes that write the same again.
template <typename R> void checkStable(const QByteArray& bytes)
{
    const R first = R::fromByteArray(bytes);
    const QByteArray written = first.toByteArray();
    require(R::fromByteArray(written).toByteArray() == written);
    (void)first.toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    checkStable<WebApiAccessToken>(bytes);
    checkStable<WebApiAccessTokens>(bytes);
    checkStable<DirectoryFieldMapping>(bytes);
    checkStable<DirectoryServerOptions>(bytes);
    checkStable<PushNotificationOptions>(bytes);
    checkStable<ServerSslOptions>(bytes);
    checkStable<SmtpServerOptions>(bytes);
    checkStable<UserSelfRegistrationOptions>(bytes);
    checkStable<SelfSignedSslCertificateOptions>(bytes);
    checkStable<DiscussionChart>(bytes);

    // The first byte picks the property type, the rest is its blob; a stored
    // property passed through again must not change.
    if (size > 0) {
        const ServerPropertyType type = ServerPropertyType::fromInt(qint8(data[0]));
        const ServerProperty property = ServerProperty::fromTypeAndData(type, bytes.mid(1));
        require(ServerProperty::fromTypeAndData(property.type(), property.data()) == property);
        (void)property.toString();
    }
    return 0;
}
