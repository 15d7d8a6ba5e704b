#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QFile;
class QTextStream;

namespace initial_data_filler_impl {

// An endless supply of message texts: the non-blank lines, trimmed, of the
// ".txt" files below the given folders, file after file and then from the
// first again. One file is open at a time and read a line per request.
// Main thread only.
class TextSource
{
public:
    explicit TextSource(const QStringList& textsDirs);
    ~TextSource();
    TextSource(const TextSource&) = delete;
    TextSource& operator=(const TextSource&) = delete;

    // The next text; empty when no file can be opened, or when ten blank
    // lines and file ends came in a row (the next call goes on from there).
    QString nextText();

    const QStringList& textFilePaths() const { return m_textFilePaths; }

private:
    // Closes the open file and opens the next one (the first after the
    // last). A file that cannot be opened logs "Cannot open file for
    // reading:" and leaves none open, for good.
    void switchToNextTextFile();

    QStringList m_textFilePaths;
    qint32 m_textFileIndex = -1;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QTextStream> m_textStream;
};

} // namespace initial_data_filler_impl
