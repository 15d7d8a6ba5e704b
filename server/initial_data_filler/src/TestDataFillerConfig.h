#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// Raised after the critical line when a test-data configuration cannot be
// used (missing, unreadable, no JSON): the start-up ends with exit code 1.
class TestDataFillerConfigError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What the test-data filler generates, read from a JSON file. Directory
// entries are made absolute against the folder of the file; counts are taken
// as written (negative ones included) and judged by the populators.
class TestDataFillerConfig
{
public:
    TestDataFillerConfig() = default;

    // Reads the file. Logs "Cannot read config file:" or "Json parse error: "
    // at critical level and throws TestDataFillerConfigError when the file
    // cannot be read or is no JSON; a top level that is no object, missing
    // keys and values of the wrong type give the defaults (empty, 0).
    static TestDataFillerConfig fromJsonConfigFile(const QString& path);

    const QStringList& charactersDirs() const { return m_charactersDirs; }
    const QStringList& publicRoomNamesDirs() const { return m_publicRoomNamesDirs; }
    const QStringList& textsDirs() const { return m_textsDirs; }
    const QStringList& attachmentsDirs() const { return m_attachmentsDirs; }
    qint32 totalNumberOfUsers() const { return m_totalNumberOfUsers; }
    qint32 minUsersInPublicRoom() const { return m_minUsersInPublicRoom; }
    qint32 maxUsersInPublicRoom() const { return m_maxUsersInPublicRoom; }
    qint32 numberOfPrivateRoomsPerUser() const { return m_numberOfPrivateRoomsPerUser; }
    qint32 totalNumberOfPublicRooms() const { return m_totalNumberOfPublicRooms; }
    qint32 totalNumberOfTextMessages() const { return m_totalNumberOfTextMessages; }
    qint32 totalNumberOfAttachments() const { return m_totalNumberOfAttachments; }

    QString toString() const;

private:
    QStringList m_charactersDirs;
    QStringList m_publicRoomNamesDirs;
    QStringList m_textsDirs;
    QStringList m_attachmentsDirs;
    qint32 m_totalNumberOfUsers = 0;
    qint32 m_minUsersInPublicRoom = 0;
    qint32 m_maxUsersInPublicRoom = 0;
    qint32 m_numberOfPrivateRoomsPerUser = 0;
    qint32 m_totalNumberOfPublicRooms = 0;
    qint32 m_totalNumberOfTextMessages = 0;
    qint32 m_totalNumberOfAttachments = 0;
};
