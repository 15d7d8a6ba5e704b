// User pictures: storing with the right times, the thumbnail made by Qt's
// image plugins from a real picture, and the thumbnail cache's lifetime.
#include "UserPictureEngine.h"
#include "CascadeTestSupport.h"
#include "LogCapture.h"
#include "impl/UserPictureEngineImpl.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>

using namespace engine_test;

namespace {

// ImageMagick's convert; /usr/bin first, where Debian puts the real one.
QString convertProgram()
{
    // findExecutable returns an empty string when the program is not there, which triggers the
    // search of the whole PATH; an empty final result stops the thumbnail test at its assertion.
    const QString inUsrBin
        = QStandardPaths::findExecutable(QStringLiteral("convert"), { QStringLiteral("/usr/bin") });
    return inUsrBin.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("convert")) : inUsrBin;
}

// Encodes a solid-colour image as PNG in memory; the tests use varied sizes so that every
// thumbnail can be checked for being scaled to 64 by 64.
QByteArray pngOfQt(int width, int height, Qt::GlobalColor color = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

class UserPictureEngineTest : public CascadeFixture
{
protected:
    // Users 1 and 2 exist; user 9 is left out, so setting a picture for it is refused.
    void SetUp() override
    {
        CascadeFixture::SetUp();
        addUser(1);
        addUser(2);
    }
    UserPictureEngine* pictures() { return engine()->userPictureEngine(); }
};

// Without the plugin every thumbnail would silently be empty.
TEST(UserPictureImageFormats, JpegCanBeWrittenAndPngRead)
{
    // Thumbnails are written as JPEG and pictures are read as PNG, so each test needs the writer
    // for one format and the reader for the other.
    EXPECT_TRUE(QImageWriter::supportedImageFormats().contains("jpeg"))
        << "the Qt JPEG image plugin (libqjpeg, package libqt6gui6) is missing";
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("png"));
}

// A picture as a client would send it: a 640 by 480 PNG made by ImageMagick.
TEST_F(UserPictureEngineTest, ThumbnailOfAPictureIsA64By64Jpeg)
{
    // The picture comes from an encoder other than Qt's own writer, so decoding is tested on PNG24
    // output as another program writes it.
    const QString convert = convertProgram();
    ASSERT_FALSE(convert.isEmpty()) << "ImageMagick's convert is missing (package imagemagick)";
    const QString pngPath = m_dir.filePath(QStringLiteral("picture.png"));
    QProcess process;
    // The gradient runs red at the top to blue at the bottom; the colour checks below depend on
    // that direction.
    process.start(convert, { "-size", "640x480", "gradient:red-blue", "PNG24:" + pngPath });
    // Waits up to 60 seconds; a timeout or a non-zero exit stops the test, and the exit check
    // shows convert's error output.
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QFile file(pngPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray png = file.readAll();
    // Confirms the file decodes at the requested size before the engine sees it.
    ASSERT_EQ(QImage::fromData(png).size(), QSize(640, 480));

    pictures()->setUserPicture(1, png, UserPictureProperties());
    const QByteArray thumbnail = pictures()->userPictureThumbnail(1);
    ASSERT_TRUE(thumbnail.startsWith("\xFF\xD8\xFF")) << "not a JPEG";
    QBuffer buffer;
    buffer.setData(thumbnail);
    // QImageReader detects the format from the bytes, since the buffer has no file name.
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage image = reader.read();
    // Stretched, not cropped: the gradient runs top to bottom, red to blue.
    EXPECT_EQ(image.size(), QSize(64, 64));
    // Rows 1 and 62 sit just inside the top and bottom edges, and the threshold of 200 leaves room
    // for JPEG loss.
    EXPECT_GT(qRed(image.pixel(32, 1)), 200);
    EXPECT_GT(qBlue(image.pixel(32, 62)), 200);
    // The stored picture keeps the original PNG bytes; only the thumbnail is re-encoded.
    EXPECT_EQ(pictures()->userPicture(1).imageData(), png);
}

TEST_F(UserPictureEngineTest, UndecodableBytesGiveAnEmptyThumbnailUntilThePictureChanges)
{
    // Three undecodable inputs: plain text, an empty array, and a PNG cut to its first 40 bytes,
    // which begins like a PNG but can't be read to the end.
    for (const QByteArray& bytes : { QByteArray("not an image"), QByteArray(), pngOfQt(10, 10).left(40) }) {
        pictures()->setUserPicture(1, bytes, UserPictureProperties());
        EXPECT_TRUE(pictures()->userPictureThumbnail(1).isEmpty());
    }
    // The empty answer is kept: a picture written behind the engine's back
    // is not seen.
    addPicture(1, pngOfQt(10, 10));
    EXPECT_TRUE(pictures()->userPictureThumbnail(1).isEmpty());
    // A change through the engine drops it.
    pictures()->setUserPicture(1, pngOfQt(10, 10), UserPictureProperties());
    // A 10 by 10 picture is enlarged to 64 by 64.
    EXPECT_EQ(QImage::fromData(pictures()->userPictureThumbnail(1)).size(), QSize(64, 64));
}

TEST_F(UserPictureEngineTest, ThumbnailCacheFollowsThePicture)
{
    // No picture yet: empty, and kept until a picture is set.
    EXPECT_TRUE(pictures()->userPictureThumbnail(1).isEmpty());
    pictures()->setUserPicture(1, pngOfQt(100, 50), UserPictureProperties());
    const QByteArray first = pictures()->userPictureThumbnail(1);
    ASSERT_FALSE(first.isEmpty());
    // The second request is served from memory.
    addPicture(1, QByteArray("behind the engine's back"));
    // The bytes written directly are not an image, so getting the first thumbnail back proves that
    // the cached one was served.
    EXPECT_EQ(pictures()->userPictureThumbnail(1), first);

    // A different size and colour, so the new thumbnail's bytes must differ from the cached ones.
    pictures()->setUserPicture(1, pngOfQt(30, 30, Qt::yellow), UserPictureProperties());
    const QByteArray second = pictures()->userPictureThumbnail(1);
    EXPECT_NE(second, first);
    EXPECT_EQ(QImage::fromData(second).size(), QSize(64, 64));

    pictures()->deleteUserPicture(1);
    // Deleting through the engine drops the cached thumbnail as well.
    EXPECT_TRUE(pictures()->userPictureThumbnail(1).isEmpty());
}

TEST_F(UserPictureEngineTest, AMissingUserGetsNoThumbnailAndNothingIsKept)
{
    // For a missing user the empty answer is not kept: once the user and picture are added
    // directly, a thumbnail is built.
    EXPECT_TRUE(pictures()->userPictureThumbnail(9).isEmpty());
    addUser(9);
    addPicture(9, pngOfQt(20, 20));
    EXPECT_FALSE(pictures()->userPictureThumbnail(9).isEmpty());
}

TEST_F(UserPictureEngineTest, SetAndDeleteEvents)
{
    LogCapture log;
    // The full-record form stores created time 5 and modified time 6 as given.
    pictures()->setUserPicture(UserPicture(1, "a", UserPictureProperties(), 5, 6));
    // User 9 doesn't exist: this set logs a critical line, emits nothing and stores nothing.
    pictures()->setUserPicture(9, "b", UserPictureProperties());
    // Deleting for a user with no picture still emits a deleted event.
    pictures()->deleteUserPicture(2); // has none
    pictures()->deleteUserPicture(1);
    EXPECT_EQ(recorder().texts(),
        (QStringList { "UserPictureChangedEngineEvent[m_userId=1]",
            "UserPictureDeletedEngineEvent[m_userId=2]", "UserPictureDeletedEngineEvent[m_userId=1]" }));
    EXPECT_EQ(log.texts(QtCriticalMsg), (QStringList { "\"User not found by userId=9.\"" }));
    EXPECT_TRUE(pictures()->userPicture(9).isNull());
    // After the picture of user 1 is deleted none remains, since none was ever stored for user 9.
    EXPECT_EQ(pictures()->userPictureCount(), 0);
}

TEST_F(UserPictureEngineTest, FieldWiseSetKeepsTheCreatedTime)
{
    // Taken before the set, so both stored times must be at or after it.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    pictures()->setUserPicture(1, "first", UserPictureProperties());
    const UserPicture first = pictures()->userPicture(1);
    EXPECT_GE(first.createdUtcMillis(), before);
    // A first field-wise set stamps the created time and the last-modified time with the same
    // value.
    EXPECT_EQ(first.createdUtcMillis(), first.lastModifiedUtcMillis());

    pictures()->setUserPicture(UserPicture(2, "given", UserPictureProperties(), 5, 6));
    // A field-wise set over an existing picture replaces the data and stamps a new modified time,
    // but keeps created time 5 from the full record.
    pictures()->setUserPicture(2, "second", UserPictureProperties());
    const UserPicture second = pictures()->userPicture(2);
    EXPECT_EQ(second.imageData(), "second");
    EXPECT_EQ(second.createdUtcMillis(), 5);
    EXPECT_GE(second.lastModifiedUtcMillis(), before);
}

TEST_F(UserPictureEngineTest, StoredFiguresPassThrough)
{
    // With no picture, the last-modified time reads -1.
    EXPECT_EQ(pictures()->userPictureLastModified(1), -1);
    // The baseline checksum of users 1 and 2 while neither has a picture.
    const QByteArray emptyChecksum = pictures()->userPicturesChecksum({ 1, 2 });
    pictures()->setUserPicture(UserPicture(1, "a", UserPictureProperties(), 5, 6));
    EXPECT_EQ(pictures()->userPictureLastModified(1), 6);
    EXPECT_EQ(pictures()->userPictureCount(), 1);
    EXPECT_NE(pictures()->userPicturesChecksum({ 1, 2 }), emptyChecksum);
    // User 2 still has no picture, so its checksum equals the baseline; only the ids asked for
    // count.
    EXPECT_EQ(pictures()->userPicturesChecksum({ 2 }), emptyChecksum);
}
