#include "DefaultUserPictures.h"

#include "prime/FileUtil.h"

#include <QDir>

// Resources of a static library are registered only when something names
// them; registering twice does no harm. Outside any namespace, which the
// registration function's declaration needs.
static void registerDefaultPictureResources()
{
    Q_INIT_RESOURCE(initial_data_filler);
}

namespace {

QByteArray readPicture(const char* fileName)
{
    QByteArray content;
    FileUtil::readAll(
        QDir::cleanPath(QStringLiteral(":/initial_data_filler/") + QLatin1String(fileName)), &content);
    return content;
}

} // namespace

const DefaultUserPictures& defaultUserPictures()
{
    static const DefaultUserPictures pictures = [] {
        registerDefaultPictureResources();
        DefaultUserPictures loaded;
        loaded.administrator = readPicture("/admin-user-picture.png");
        loaded.bob = readPicture("/bob-user-picture.png");
        loaded.alice = readPicture("/alice-user-picture.png");
        return loaded;
    }();
    return pictures;
}
