#pragma once

#include <QString>
#include <QStringList>

namespace zx {

// The languages the login dialog offers: two parallel lists, Russian first.
struct TLanguageList {
    QStringList names;
    QStringList codes;

    // Without regard to case; -1 when absent.
    int indexOfCode(const QString& code) const;
    int indexOfName(const QString& name) const;
};

// The name of a language file as the login dialog offers it: the first line
// after the three byte-order-mark bytes, trimmed. Empty (not offered) for a
// folder, a file that cannot be read, a name line that does not end within
// the first 300 bytes, or one that is not valid UTF-8.
QString ReadOfferedLanguageName(const QString& path);

// "Russian"/"ru", then every file with a name, its code being the file name
// without extension.
TLanguageList FillLanguages(const QStringList& languageFiles);

// The ini's code, else the locale's; a code not in the list falls back to
// "en", and when that is missing too to "ru".
QString ChooseLanguageCode(const TLanguageList& languages, const QString& iniCode, const QString& localeCode);

} // namespace zx
