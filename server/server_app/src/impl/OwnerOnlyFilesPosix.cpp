#include "OwnerOnlyFiles.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace server_app {

void restrictNewFilesToOwner()
{
    const mode_t previous = ::umask(077);
    ::umask(previous | 077);
}

bool restrictToOwner(const QString& folderPath, const QStringList& fileNames)
{
    constexpr QFile::Permissions folderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    constexpr QFile::Permissions fileMode = QFile::ReadOwner | QFile::WriteOwner;
    bool restricted = true;
    auto restrict = [&restricted](const QString& path, QFile::Permissions mode) {
        // QFile counts the user's and the owner's bits apart: compare the
        // owner, group and other bits only.
        constexpr QFile::Permissions relevant = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
            | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
            | QFile::ExeOther;
        if ((QFile::permissions(path) & relevant) == mode)
            return;
        if (!QFile::setPermissions(path, mode)) {
            qWarning() << "Cannot make" << path << "private to the server's account";
            restricted = false;
        }
    };
    restrict(folderPath, folderMode);
    const QDir folder(folderPath);
    for (const QString& name : fileNames) {
        const QString path = folder.filePath(name);
        if (QFileInfo(path).isFile())
            restrict(path, fileMode);
    }
    return restricted;
}

} // namespace server_app
