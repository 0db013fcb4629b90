#pragma once

#include <QString>
#include <QStringList>

namespace zx {

// The stored texts of the business settings the parameter dialogs edit, and
// the states of their controls. The server takes the texts as they come and
// some of them end up inside SQL on both sides, so a value that is not what
// its setting holds is read as none rather than passed on.
class TParamsCodec {
public:
    // Snacks (1012): items "", "Загружать", "Оприходовать", "Загружать
    // согласно выдаче оператору"; a server that never stored it loads.
    static int snackIndex(const QString& stored);
    static QString snackStored(int index);

    // Ingredients (1013): item n is stored as n, the empty item as "0".
    static constexpr int kFillerItems = 6;
    static int fillerIndex(const QString& stored);
    static QString fillerStored(int index);

    // A record id: a positive whole number, else 0 (none).
    static qint64 id(const QString& stored);
    static QString idStored(qint64 id);
    // The positive ids among the texts, as "a,b,c" for an "in (...)" list.
    static QString idList(const QStringList& stored);

    // Flags: "1" ticks; with absentTicked only "0" clears.
    static bool flag(const QString& stored, bool absentTicked = false);
    static QString flagStored(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

    // Whole numbers: empty or unreadable reads 0, clamped to the editor's range.
    static int whole(const QString& stored, int min, int max);

    // Prices are kept with "." and no grouping whatever the user's locale.
    static double decimal(const QString& stored);
    static QString decimalStored(double value);
    // What the user typed: "," or "." as the decimal mark, blanks (a locale's
    // grouping) ignored; ok false when it is not a number.
    static double typedDecimal(const QString& text, bool* ok = nullptr);
};

} // namespace zx
