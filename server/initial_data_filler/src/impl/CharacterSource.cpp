/*
 * Builds test characters from picture files. fromPictureFile derives the login and display names
 * from a file name. CharacterSource collects the matching files below the configured folders,
 * shuffles them once, and next hands them out in a repeating cycle.
 */
#include "impl/CharacterSource.h"

#include "misc/RecursiveFileIterator.h"

#include <QDateTime>

#include <algorithm>
#include <random>

namespace initial_data_filler_impl {

Character Character::fromPictureFile(const QString& fileName, const QString& absolutePath)
{
    // Only the text before the first dot is kept: "Anna_Lee.v2.jpg" gives "Anna_Lee".
    const QString base = fileName.section(QLatin1Char('.'), 0, 0);
    // Empty parts stay: "x__y" shows as "x  y".
    const QStringList parts = base.split(QLatin1Char('_'));
    Character character;
    character.isNull = false;
    // The first part, in lower case, becomes the login name: "Carl_Smith" gives "carl", and "_x"
    // gives an empty login name.
    character.userName = parts.constFirst().toLower();
    character.displayName = parts.join(QLatin1Char(' '));
    character.pictureFilePath = absolutePath;
    return character;
}

CharacterSource::CharacterSource(const TestDataFillerConfig& config)
{
    RecursiveFileIterator iterator(config.charactersDirs());
    for (QFileInfo entry = iterator.next(); !entry.filePath().isEmpty(); entry = iterator.next()) {
        if (entry.isFile() && entry.suffix().compare(QStringLiteral("jpg"), Qt::CaseInsensitive) == 0) {
            m_characters.append(Character::fromPictureFile(entry.fileName(), entry.absoluteFilePath()));
        }
    }
    // The seed comes from the time in milliseconds, so two sources built in the same millisecond
    // shuffle into the same order.
    std::mt19937 generator { quint32(QDateTime::currentMSecsSinceEpoch()) };
    std::shuffle(m_characters.begin(), m_characters.end(), generator);
}

Character CharacterSource::next()
{
    if (m_characters.isEmpty()) {
        return Character();
    }
    // When the cursor passes the end, it wraps to 0, so the characters repeat once all have been
    // handed out.
    if (m_cursor < 0 || m_cursor >= m_characters.size()) {
        m_cursor = 0;
    }
    return m_characters.at(m_cursor++);
}

} // namespace initial_data_filler_impl
