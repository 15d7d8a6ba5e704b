/*
 * Tests RecursiveFileIterator, which takes a list of root paths and returns one QFileInfo per call
 * to next(). Each root comes in the order given, followed by its contents depth-first in
 * pre-order. An empty QFileInfo marks the end and keeps coming afterwards. Missing and empty roots
 * are skipped, repeated roots are walked again, and dot-files are left out. Symbolic links are
 * followed, but a link back to an ancestor is only listed, and a warning is logged for it. The
 * fixture builds each tree in a fresh temporary directory, and walk() drains an iterator under a
 * step bound.
 */
#include "misc/RecursiveFileIterator.h"

#include "LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Walks to the end, giving up (and failing) after a bound so that a walk that
// never ends fails instead of hanging.
QStringList walk(RecursiveFileIterator& it)
{
    // Absolute paths are collected so that they compare equal to the fixture's path() strings.
    QStringList paths;
    for (int i = 0; i < 1000; ++i) {
        const QFileInfo info = it.next();
        // An empty file path is the iterator's end marker.
        if (info.filePath().isEmpty()) {
            return paths;
        }
        paths.append(info.absoluteFilePath());
    }
    // Reached only after 1000 entries without the end marker. The trees here are far smaller, so
    // reaching it means the walk loops.
    ADD_FAILURE() << "the walk did not end";
    return paths;
}

class RecursiveFileIteratorTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    void makeDir(const QString& relative) { ASSERT_TRUE(QDir().mkpath(path(relative))); }
    void makeFile(const QString& relative)
    {
        QFile f(path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    void makeLink(const QString& target, const QString& relative)
    {
        ASSERT_TRUE(QFile::link(target, path(relative)));
    }

    // Removed together with its contents when the fixture is destroyed, so each test starts from
    // an empty directory.
    QTemporaryDir m_dir;
};

// Pre-order: every entry comes after its parent directory, and the entries
// under a directory follow it as one block before its later siblings.
void expectPreOrder(const QStringList& paths)
{
    // For each entry, end first skips past the block of paths directly below it. Any later path
    // under the same prefix was split away from that block.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString prefix = paths[i] + '/';
        qsizetype end = i + 1;
        while (end < paths.size() && paths[end].startsWith(prefix)) {
            ++end;
        }
        for (qsizetype j = end; j < paths.size(); ++j) {
            EXPECT_FALSE(paths[j].startsWith(prefix))
                << paths[j].toStdString() << " is apart from its parent";
        }
        const qsizetype slash = paths[i].lastIndexOf('/');
        // A root's parent is not in the list, so indexOf gives -1, which is below i and passes. A
        // child listed before its parent gives a larger index and fails.
        const qsizetype parent = paths.indexOf(paths[i].left(slash));
        EXPECT_LT(parent, i) << paths[i].toStdString() << " comes before its parent";
    }
}

// Sibling order is not fixed, so the set of paths is compared sorted and the order is checked with
// expectPreOrder(). root/.hidden is absent from the expected list.
TEST_F(RecursiveFileIteratorTest, WalksDepthFirstPreOrder)
{
    makeDir("root/a/sub");
    makeDir("root/b/empty");
    makeFile("root/a/f1");
    makeFile("root/a/sub/f2");
    makeFile("root/b/f3");
    makeFile("root/top");
    makeFile("root/.hidden");

    RecursiveFileIterator it({ path("root") });
    const QStringList paths = walk(it);
    EXPECT_EQ(paths.value(0), path("root"));
    QStringList expected { path("root"), path("root/a"), path("root/a/sub"), path("root/a/sub/f2"),
        path("root/a/f1"), path("root/b"), path("root/b/empty"), path("root/b/f3"), path("root/top") };
    QStringList sorted = paths;
    sorted.sort();
    expected.sort();
    EXPECT_EQ(sorted, expected);
    expectPreOrder(paths);
    // Finished for good.
    EXPECT_TRUE(it.next().filePath().isEmpty());
    EXPECT_TRUE(it.next().filePath().isEmpty());
}

TEST_F(RecursiveFileIteratorTest, RootsComeInTheGivenOrder)
{
    makeDir("d");
    makeFile("d/inside");
    makeFile("f");
    // "missing" yields nothing, and the second "f" is walked again rather than dropped as a
    // duplicate.
    RecursiveFileIterator it({ path("f"), path("missing"), path("d"), path("f") });
    EXPECT_EQ(walk(it), (QStringList { path("f"), path("d"), path("d/inside"), path("f") }));
}

TEST_F(RecursiveFileIteratorTest, EdgeRoots)
{
    makeDir("empty");
    struct Case
    {
        QStringList roots;
        QStringList expected;
    };
    // No roots, a missing root and an empty string each end at once. An empty directory yields
    // only itself.
    const Case cases[] = {
        { {}, {} },
        { { path("missing") }, {} },
        { { "" }, {} },
        { { path("empty") }, { path("empty") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roots.join(',').toStdString());
        RecursiveFileIterator it(c.roots);
        EXPECT_EQ(walk(it), c.expected);
    }
}

TEST_F(RecursiveFileIteratorTest, FollowsLinksButEndsOnALinkToAnAncestor)
{
    makeDir("root/a/deep");
    makeDir("elsewhere");
    makeFile("elsewhere/e");
    // "up" points at root and "self" at root/a, so both are ancestors of where they sit. "out"
    // points outside the tree and is entered, which brings in elsewhere/e as root/a/out/e.
    makeLink(path("root"), "root/a/deep/up");
    makeLink(path("elsewhere"), "root/a/out");
    makeLink(path("root/a"), "root/a/self");

    LogCapture log;
    RecursiveFileIterator it({ path("root") });
    QStringList paths = walk(it);
    expectPreOrder(paths);
    paths.sort();
    QStringList expected { path("root"), path("root/a"), path("root/a/deep"), path("root/a/deep/up"),
        path("root/a/out"), path("root/a/out/e"), path("root/a/self") };
    expected.sort();
    EXPECT_EQ(paths, expected);
    // Two warnings are expected, matching the two links that lead back to an ancestor.
    EXPECT_EQ(log.texts(QtWarningMsg).size(), 2);
}

TEST_F(RecursiveFileIteratorTest, SkipsEntriesThatVanished)
{
    makeDir("d");
    makeFile("d/x");
    makeFile("d/y");
    RecursiveFileIterator it({ path("d") });
    EXPECT_EQ(it.next().absoluteFilePath(), path("d"));
    // The files are removed after d has been returned, and the walk must then end without yielding
    // them.
    ASSERT_TRUE(QFile::remove(path("d/x")));
    ASSERT_TRUE(QFile::remove(path("d/y")));
    EXPECT_TRUE(it.next().filePath().isEmpty());
}

} // namespace
