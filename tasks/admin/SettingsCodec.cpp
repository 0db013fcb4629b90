/*
 * Translates between the text the server keeps for its settings and the values the admin dialogs
 * edit, holding no state between calls. On load a dialog parses the XML, looks elements up by name
 * and turns their text into flags, numbers, dates, times or a readable password. On save it runs
 * the opposite functions and writes the document back as text. Reading single values is lenient:
 * text that can't be interpreted gives a fallback value and no exception.
 */
#include "tasks/admin/SettingsCodec.h"

#include "core/text/PasswordScrambling.h"
#include "core/text/TextHelpers.h"
#include "core/text/ValueXml.h"

#include <QDate>
#include <QTime>

namespace zx {

namespace {

// passwordStored and passwordShown must share this key; after a change the passwords already
// stored would no longer decode to what was typed.
const QString kMailKey = QStringLiteral("qmzhdwcupsyxtfa;obnrkiq71");
const QString kDateFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");

bool isHex(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    // An empty text gets here too and counts as hexadecimal, which is why passwordShown tests for
    // emptiness itself.
    return true;
}

} // namespace

TXmlElement TSettingsCodec::document(const QString& text)
{
    if (text.trimmed().isEmpty())
        return TXmlElement(QStringLiteral("root"));
    return TValueXml::read(text);
}

QString TSettingsCodec::text(const TXmlElement& root)
{
    return TValueXml::write(root);
}

TXmlElement& TSettingsCodec::element(TXmlElement& parent, const QString& name)
{
    if (TXmlElement* found = parent.child(name))
        return *found;
    return parent.addChild(name);
}

int TSettingsCodec::integer(const TXmlElement& parent, const QString& name)
{
    bool ok = false;
    // toInt also refuses numbers outside the int range, so those give -1 as well.
    const int value = parent.childText(name).trimmed().toInt(&ok);
    return ok ? value : -1;
}

bool TSettingsCodec::boolean(const QString& stored)
{
    const QString s = stored.trimmed();
    if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const qlonglong n = s.toLongLong(&ok);
    return ok && n != 0;
}

QString TSettingsCodec::passwordStored(const QString& typed)
{
    return StrToHex(EncodeWithKey(typed, kMailKey));
}

QString TSettingsCodec::passwordShown(const QString& stored)
{
    if (stored.isEmpty() || !isHex(stored))
        return stored;
    // Undoes passwordStored in reverse order: the hexadecimal form first, then the scrambling.
    return DecodeWithKey(HexToStr(stored), kMailKey);
}

QString TSettingsCodec::dateStored(const QDateTime& value)
{
    if (!value.isValid())
        return QString();
    return value.toString(kDateFormat);
}

QDateTime TSettingsCodec::dateRead(const QString& stored)
{
    const QString s = stored.trimmed();
    // The patterns go from the fullest to the shortest: "10.12.2026 08:30" fails here, matches the
    // next one and gets 00 seconds, while a bare date becomes midnight.
    QDateTime value = QDateTime::fromString(s, kDateFormat);
    if (!value.isValid())
        value = QDateTime::fromString(s, QStringLiteral("dd.MM.yyyy hh:mm"));
    if (!value.isValid())
        value = QDateTime(QDate::fromString(s, QStringLiteral("dd.MM.yyyy")), QTime(0, 0));
    // The zero of the system's day count is no date anybody set.
    if (!value.isValid() || value == QDateTime(QDate(1899, 12, 30), QTime(0, 0)))
        return QDateTime();
    return value;
}

QString TSettingsCodec::timeStored(const QString& typed, bool* ok)
{
    QString t = typed;
    // " 8:30" becomes "08:30", but "8 :30" becomes "80:30" and is refused below for its hour.
    t.replace(u' ', u'0');
    // The size is tested first so that the indexing stays inside the text. isDigit also accepts
    // digits of other scripts; the comparisons with 128 leave just the ASCII ones.
    const bool shaped = t.size() == 5 && t[2] == u':' && t[0].isDigit() && t[1].isDigit() && t[3].isDigit()
                        && t[4].isDigit() && t[0].unicode() < 128 && t[1].unicode() < 128
                        && t[3].unicode() < 128 && t[4].unicode() < 128;
    const bool valid = shaped && t.left(2).toInt() <= 23 && t.mid(3, 2).toInt() <= 59;
    if (ok)
        *ok = valid;
    return t;
}

QStringList TSettingsCodec::timetableTimes(const QString& stored)
{
    QStringList out;
    for (const QString& line : stored.split(u'\n')) {
        QString t = line;
        if (t.endsWith(u'\r'))
            t.chop(1);
        // Drops blank lines, among them the empty piece that split leaves after the last line end.
        if (!t.trimmed().isEmpty())
            out << t.trimmed();
    }
    return out;
}

QString TSettingsCodec::timetableStored(const QStringList& times)
{
    QString out;
    for (const QString& t : times)
        out += t + QStringLiteral("\r\n");
    return out;
}

QString TSettingsCodec::insertTag(const QString& text, int selectionStart, int selectionEnd, const QString& tag,
                                  int* caret)
{
    const int size = int(text.size());
    // The ends may come in either order and are clipped to the text: "abcd" with 3 and 1 and the
    // tag "#X#" gives "a#X#d" and the caret at 4.
    int from = qBound(0, std::min(selectionStart, selectionEnd), size);
    int to = qBound(0, std::max(selectionStart, selectionEnd), size);
    if (caret)
        *caret = from + int(tag.size());
    return text.left(from) + tag + text.mid(to);
}

} // namespace zx
