#pragma once

#include <QMap>
#include <QString>

// Texts shown to people come from small tables keyed by a language number:
// 0 German, 1 English, 3 French, 6 Russian, 7 Turkish, 9 Chinese.
using LanguageTable = QMap<int, QString>;

namespace Language {

constexpr int German = 0;
constexpr int English = 1;
constexpr int French = 3;
constexpr int Russian = 6;
constexpr int Turkish = 7;
constexpr int Chinese = 9;

// The process-wide language; always English, nothing changes it.
int current();

// A table with every language key: the six languages plus 2, 4 and 8, which
// hold empty texts; 5 is not a key.
LanguageTable makeTable(const QString& german, const QString& english, const QString& french,
    const QString& russian, const QString& turkish, const QString& chinese);

// A table of a text translated into Russian and Turkish only; the other
// languages hold empty texts and fall back to English.
LanguageTable makeTable(const QString& english, const QString& russian, const QString& turkish);

// The text of the given language when the table has one that is not empty,
// else the English text, else an empty text.
QString lookup(const LanguageTable& table, int language);

} // namespace Language
