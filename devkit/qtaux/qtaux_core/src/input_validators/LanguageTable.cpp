/*
 * Picks the language, and builds and reads the per-language text tables, with English as the
 * fallback.
 */
#include "input_validators/LanguageTable.h"

int Language::current()
{
    return English;
}

QString Language::lookup(const LanguageTable& table, int language)
{
    // A missing key such as 5 gives an empty text and falls back too; makeTable(english, russian,
    // turkish) looked up for German (0) returns the English text.
    const QString text = table.value(language);
    if (!text.isEmpty()) {
        return text;
    }
    return table.value(English);
}

LanguageTable Language::makeTable(const QString& german, const QString& english, const QString& french,
    const QString& russian, const QString& turkish, const QString& chinese)
{
    return LanguageTable {
        { German, german },
        { English, english },
        { 2, QString() },
        { French, french },
        { 4, QString() },
        { Russian, russian },
        { Turkish, turkish },
        { 8, QString() },
        { Chinese, chinese },
    };
}

LanguageTable Language::makeTable(const QString& english, const QString& russian, const QString& turkish)
{
    return makeTable(QString(), english, QString(), russian, turkish, QString());
}
