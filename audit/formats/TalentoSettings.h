#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace zx {

// A value a settings row can take and how the list names it.
struct TTalentoSettingItem {
    qint64 value = 0;
    QString text;
};

enum class TTalentoSettingKind { List, Time, Date };

// One row of a Talento machine's settings: where its number lies in the
// 84-byte block (two- and four-byte numbers high byte first) and how it is
// edited. Temperature rows hold the device's unit in the block and °C in the
// row.
struct TTalentoSettingRow {
    QString category;
    QString caption;
    int offset = 0;
    int size = 1;
    TTalentoSettingKind kind = TTalentoSettingKind::List;
    bool temperature = false;
    std::vector<TTalentoSettingItem> items;
    QString hint;
    // The rows of Tuesday, Thursday and Saturday are set apart by a grey.
    bool shaded = false;
};

// The rows in offset order; captions and texts untranslated.
const std::vector<TTalentoSettingRow>& TalentoSettingRows();
// The rows of the waste type and the waste count, whose list follows the type.
int TalentoWasteTypeRow();
int TalentoWasteCountRow();
std::vector<TTalentoSettingItem> TalentoWasteCountItems(qint64 wasteType);

// A time as the block holds it (hours * 256 + minutes) and as the row shows
// it, "hh:mm".
QString TalentoTimeText(qint64 value);
// "7:05" and "07:05" are both five past seven; a time that does not exist
// (24:00, 7:60, text) is nullopt.
std::optional<qint64> ParseTalentoTime(const QString& text);

// The date a settings block holds: year - 2000, month, day; one that is no
// date reads as 01.01.2011.
class TTalentoSettings {
public:
    static constexpr int kSize = 84;

    // The rows' values from a block of kSize bytes; a shorter block leaves the
    // rows past its end at 0 and is never read past its end.
    static TTalentoSettings decode(const QByteArray& block);

    // The block assembled anew in offset order: the two kept bytes, the unit
    // bytes 2-3 as 0 (so temperatures go out in °C), each row's number, and
    // 0 at 79-81. A list value outside its list is written as it stands.
    QByteArray rebuild() const;

    QByteArray kept{2, '\0'};
    bool fahrenheit = false;
    // One per row of TalentoSettingRows(): list values, times as hours *
    // 256 + minutes, the date as a Julian day.
    std::vector<qint64> values;
};

// The text of a row's value: its list entry, the number where the list has
// none, the time or the date.
QString TalentoSettingText(const TTalentoSettingRow& row, qint64 value);

} // namespace zx
