#pragma once

#include "core/text/XmlElement.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zx {

// The stored forms of the server's settings that the settings dialogs edit:
// XML documents read by look-ups that create what is missing, the mail
// passwords, the prohibition dates, the delivery timetables and the tags of
// the message templates. Kept apart from the widgets so that every rule can
// be checked without a window.
class TSettingsCodec {
public:
    // The document a setting holds; an empty text is an empty "root". Text
    // that does not parse raises zx::Error.
    static TXmlElement document(const QString& text);
    static QString text(const TXmlElement& root);

    // The child of that name, made empty at the end when it is missing.
    static TXmlElement& element(TXmlElement& parent, const QString& name);
    // An integer element: -1 when missing, empty or not a whole number.
    static int integer(const TXmlElement& parent, const QString& name);
    // "True" in any case or a non-zero number; anything else is false.
    static bool boolean(const QString& stored);
    static QString booleanStored(bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); }

    // Mail passwords: scrambled under the mail key, then hexadecimal. A
    // stored text that is not hexadecimal is shown as it stands.
    static QString passwordStored(const QString& typed);
    static QString passwordShown(const QString& stored);

    // Prohibition dates: "dd.mm.yyyy hh:nn:ss" always with ":", whatever the
    // locale (the server reads the text with that separator); an invalid
    // date-time is an empty text. A stored text that is empty, unreadable or
    // the zero date reads invalid.
    static QString dateStored(const QDateTime& value);
    static QDateTime dateRead(const QString& stored);

    // A typed delivery time: each blank of "hh:mm" becomes "0"; ok false when
    // it is not two digits, ":" and two digits, or the hour is above 23 or
    // the minute above 59.
    static QString timeStored(const QString& typed, bool* ok);
    // A timetable: one time per line, each line ended by CR LF.
    static QStringList timetableTimes(const QString& stored);
    static QString timetableStored(const QStringList& times);

    // The text with the tag put in place of [selectionStart, selectionEnd);
    // caret: where the caret goes, right after the tag.
    static QString insertTag(const QString& text, int selectionStart, int selectionEnd, const QString& tag,
                             int* caret);
};

} // namespace zx
