#include "app/Languages.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace zx {

int TLanguageList::indexOfCode(const QString& code) const
{
    for (int i = 0; i < codes.size(); ++i) {
        if (codes[i].compare(code, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TLanguageList::indexOfName(const QString& name) const
{
    for (int i = 0; i < names.size(); ++i) {
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString ReadOfferedLanguageName(const QString& path)
{
    if (QFileInfo(path).isDir())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(300);
    if (head.size() <= 3)
        return {};
    qsizetype end = 3;
    while (end < head.size() && head[end] != '\r' && head[end] != '\n')
        ++end;
    if (end == head.size())
        return {};
    // A name that is not UTF-8 would show as replacement marks in the list;
    // such a file was not written for this program.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = decoder(QByteArrayView(head.constData() + 3, end - 3));
    if (decoder.hasError())
        return {};
    return name.trimmed();
}

TLanguageList FillLanguages(const QStringList& languageFiles)
{
    TLanguageList list;
    list.names.append(QStringLiteral("Russian"));
    list.codes.append(QStringLiteral("ru"));
    for (const QString& file : languageFiles) {
        const QString name = ReadOfferedLanguageName(file);
        if (name.isEmpty())
            continue;
        list.names.append(name);
        list.codes.append(QFileInfo(file).completeBaseName());
    }
    return list;
}

QString ChooseLanguageCode(const TLanguageList& languages, const QString& iniCode, const QString& localeCode)
{
    QString code = iniCode.isEmpty() ? localeCode : iniCode;
    if (languages.indexOfCode(code) < 0)
        code = QStringLiteral("en");
    if (languages.indexOfCode(code) < 0)
        code = QStringLiteral("ru");
    return languages.codes[languages.indexOfCode(code)];
}

} // namespace zx
