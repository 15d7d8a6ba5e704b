/*
 * Lists the text files once, then reads them through one stream at a time. Reaching a file's end
 * opens the next file, wrapping to the first, and a file that fails to open ends the supply.
 */
#include "impl/TextSource.h"

#include "misc/RecursiveFileIterator.h"

#include <QDebug>
#include <QFile>
#include <QTextStream>

namespace initial_data_filler_impl {

namespace {

constexpr int MaxAttemptsPerText = 10;

} // namespace

TextSource::TextSource(const QStringList& textsDirs)
{
    RecursiveFileIterator iterator(textsDirs);
    for (QFileInfo entry = iterator.next(); !entry.filePath().isEmpty(); entry = iterator.next()) {
        const QString path = entry.absoluteFilePath();
        // The suffix is compared in lower case, so ".TXT" counts too.
        if (entry.isFile() && path.toLower().endsWith(QStringLiteral(".txt"))) {
            m_textFilePaths.append(path);
        }
    }
    switchToNextTextFile();
}

TextSource::~TextSource() = default;

void TextSource::switchToNextTextFile()
{
    m_textStream.reset();
    m_file.reset();

    QString path;
    if (!m_textFilePaths.isEmpty()) {
        // The index starts at -1, so the first call opens file 0.
        ++m_textFileIndex;
        if (m_textFileIndex < 0 || m_textFileIndex >= m_textFilePaths.size()) {
            m_textFileIndex = 0;
        }
        path = m_textFilePaths.at(m_textFileIndex);
    }
    // With no files the path is empty, so opening fails and every later nextText returns an empty
    // string.
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        qCritical() << "Cannot open file for reading:" << path;
        return;
    }
    m_file = std::move(file);
    m_textStream = std::make_unique<QTextStream>(m_file.get());
    m_textStream->setEncoding(QStringConverter::Utf8);
}

QString TextSource::nextText()
{
    if (!m_textStream) {
        return QString();
    }
    // Bounds the blank lines and file switches of one call.
    for (int attempt = 0; attempt < MaxAttemptsPerText; ++attempt) {
        if (m_textStream->atEnd()) {
            switchToNextTextFile();
            if (!m_textStream) {
                return QString();
            }
            continue;
        }
        const QString text = m_textStream->readLine().trimmed();
        if (!text.isEmpty()) {
            return text;
        }
    }
    return QString();
}

} // namespace initial_data_filler_impl
