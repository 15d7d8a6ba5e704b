// The mention resolver on arbitrary message text: no crash, no undefined
// behaviour, and what it reports agrees with the text it gives back.
#include "FuzzQuiet.h"
#include "TextMessageMentionResolver.h"
#include "UserDao.h"
#include "impl/EngineImpl.h"
#include "impl/StorageImpl.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Users 1 to 3; the third name holds an at sign, as the name rules allow.
const char* const kUserNames[] = { "ann", "bo", "c@d" };

Engine* fuzzEngine()
{
    static QTemporaryDir dir;
    static Engine* engine = [] {
        auto* storage = new storage_impl::StorageImpl(dir.filePath(QStringLiteral("fuzz.db")));
        for (qint64 userId = 1; userId <= 3; ++userId) {
            storage->userDao()->insertOrReplaceUser(User(userId, QString::fromLatin1(kUserNames[userId - 1]),
                QStringLiteral("h"), UserStatus::Active, false, UserProperties(), 1, 1));
        }
        return new engine_impl::EngineImpl(storage);
    }();
    return engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    silenceQtLog();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const TextMessageMentionResolver resolver(fuzzEngine());
    QList<qint32> positions;
    QList<qint64> userIds;
    const QString resolved = resolver.resolveMentions(text, &positions, &userIds);

    // Each position is where a known user's name stands in the result, in
    // increasing order, right after an at sign.
    qint32 previous = -1;
    for (const qint32 position : positions) {
        if (position <= previous || position < 1 || position > resolved.size()
            || resolved[position - 1] != u'@') {
            std::abort();
        }
        bool isName = false;
        for (const char* name : kUserNames) {
            isName = isName || QStringView(resolved).mid(position).startsWith(QLatin1StringView(name));
        }
        if (!isName) {
            std::abort();
        }
        previous = position;
    }
    // The ids are the known ones, ascending without repeats.
    for (qsizetype i = 0; i < userIds.size(); ++i) {
        if (userIds[i] < 1 || userIds[i] > 3 || (i > 0 && userIds[i] <= userIds[i - 1])) {
            std::abort();
        }
    }
    if (positions.isEmpty() != userIds.isEmpty()) {
        std::abort();
    }
    // Text without at signs comes back unchanged.
    if (!text.contains(u'@') && resolved != text) {
        std::abort();
    }
    return 0;
}
