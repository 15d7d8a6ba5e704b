/*
 * Turns a JSON file into a TestDataFillerConfig. The file is read and parsed, and either failure
 * is logged at critical level and thrown as TestDataFillerConfigError. Then four directory lists
 * are resolved against the file's own folder, and seven counts are taken with a fallback of 0 for
 * anything that is not a whole 32-bit number. toString builds the one-line summary that
 * fromJsonConfigFile logs at debug level after each successful read.
 */
#include "TestDataFillerConfig.h"

#include "prime/FileUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>
#include <limits>

namespace {

// Every entry below the configuration's folder, absolute ones too: a
// configuration moved with its data keeps working.
QStringList dirList(const QJsonObject& object, const char* key, const QString& baseDir)
{
    QStringList dirs;
    // A missing key or a value that is not an array gives an empty array, so the list stays empty.
    const QJsonArray array = object.value(QLatin1String(key)).toArray();
    for (const QJsonValue& value : array) {
        // This joins plain strings and does not resolve paths: base "/srv/cfg" with entry "pics"
        // gives "/srv/cfg/pics", and an absolute entry "/data" gives "/srv/cfg//data". A
        // non-string entry converts to an empty string, which yields the configuration folder
        // itself followed by "/".
        dirs.append(baseDir + QLatin1Char('/') + value.toString());
    }
    return dirs;
}

// A whole number in the signed 32-bit range, else 0 (fractions, strings,
// out-of-range numbers).
qint32 count(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // QJsonValue stores every JSON number as a double, so integers pass here, while strings,
    // booleans, null and missing keys return 0.
    if (!value.isDouble()) {
        return 0;
    }
    const double number = value.toDouble();
    // The check is done in double because both qint32 bounds are exact there. For example, 2.5
    // truncates to 2, which differs, so it gives 0; 3e9 is above 2147483647, so it gives 0; -5
    // passes and stays negative.
    if (!std::isfinite(number) || std::trunc(number) != number
        || number < double(std::numeric_limits<qint32>::min())
        || number > double(std::numeric_limits<qint32>::max())) {
        return 0;
    }
    // The value was checked as whole and in range, so the cast is exact.
    return qint32(number);
}

} // namespace

TestDataFillerConfig TestDataFillerConfig::fromJsonConfigFile(const QString& path)
{
    QByteArray content;
    if (!FileUtil::readAll(path, &content)) {
        qCritical() << "Cannot read config file:" << path;
        throw TestDataFillerConfigError("cannot read the test-data configuration");
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(content, &parseError);
    // Parsing stops at the first error, and only its description is logged, not the path.
    if (parseError.error != QJsonParseError::NoError) {
        qCritical() << QStringLiteral("Json parse error: ") + parseError.errorString();
        throw TestDataFillerConfigError("the test-data configuration is no JSON");
    }
    // A top level that is an array yields an empty object here, so every field keeps its default.
    const QJsonObject object = document.object();
    // absolutePath is the folder of the file, made absolute against the working directory:
    // "cfg/test.json" run from "/srv" gives "/srv/cfg".
    const QString baseDir = QFileInfo(path).absolutePath();

    TestDataFillerConfig config;
    config.m_charactersDirs = dirList(object, "characters_dirs", baseDir);
    config.m_publicRoomNamesDirs = dirList(object, "public_room_names_dirs", baseDir);
    config.m_textsDirs = dirList(object, "texts_dirs", baseDir);
    config.m_attachmentsDirs = dirList(object, "attachments_dirs", baseDir);
    config.m_totalNumberOfUsers = count(object, "total_number_of_users");
    config.m_minUsersInPublicRoom = count(object, "min_users_in_public_room");
    config.m_maxUsersInPublicRoom = count(object, "max_users_in_public_room");
    config.m_numberOfPrivateRoomsPerUser = count(object, "number_of_private_rooms_per_user");
    config.m_totalNumberOfPublicRooms = count(object, "total_number_of_public_rooms");
    config.m_totalNumberOfTextMessages = count(object, "total_number_of_text_messages");
    config.m_totalNumberOfAttachments = count(object, "total_number_of_attachments");
    qDebug() << config.toString();
    return config;
}

QString TestDataFillerConfig::toString() const
{
    // Each directory list prints as one value whose entries are joined by ", ".
    const QString separator = QStringLiteral(", ");
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("TestDataFillerConfig::toString")));
    builder.add(QStringLiteral("m_charactersDirs"), m_charactersDirs.join(separator));
    builder.add(QStringLiteral("m_publicRoomNamesDirs"), m_publicRoomNamesDirs.join(separator));
    builder.add(QStringLiteral("m_textsDirs"), m_textsDirs.join(separator));
    builder.add(QStringLiteral("m_attachmentsDirs"), m_attachmentsDirs.join(separator));
    builder.add(QStringLiteral("m_totalNumberOfUsers"), m_totalNumberOfUsers);
    builder.add(QStringLiteral("m_minUsersInPublicRoom"), m_minUsersInPublicRoom);
    builder.add(QStringLiteral("m_maxUsersInPublicRoom"), m_maxUsersInPublicRoom);
    builder.add(QStringLiteral("m_numberOfPrivateRoomsPerUser"), m_numberOfPrivateRoomsPerUser);
    builder.add(QStringLiteral("m_totalNumberOfPublicRooms"), m_totalNumberOfPublicRooms);
    builder.add(QStringLiteral("m_totalNumberOfTextMessages"), m_totalNumberOfTextMessages);
    builder.add(QStringLiteral("m_totalNumberOfAttachments"), m_totalNumberOfAttachments);
    return builder.toString();
}
