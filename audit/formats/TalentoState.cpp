/*
 * Turns a machine's 13-byte state block into rows of caption and value for display. Bytes that
 * hold one value pick their text from a table by position, the alarm and status bytes are bit sets
 * that give one line per set bit, and percentages and temperatures are printed as numbers. A
 * missing byte is passed on as -1, which the text lookup answers with an empty string, so a short
 * block needs no special path.
 */
#include "audit/formats/TalentoState.h"

#include "core/text/Translate.h"

#include <QStringList>

#include <iterator>

namespace zx {

namespace {

// The one place where a value is checked against its table. A null entry marks a number that has
// no text and gives the same empty result as a number out of range.
QString talentoStatePick(const char* const* texts, int count, int value)
{
    if (value < 0 || value >= count || !texts[value])
        return QString();
    return QString::fromUtf8(texts[value]);
}

// Set bits of the bytes in order, each bit's text on a line of its own.
QString talentoStateBitLines(const QByteArray& block, int firstByte, int lastByte, const char* const texts[][8])
{
    QStringList lines;
    for (int b = firstByte; b <= lastByte && b < block.size(); ++b)
        for (int bit = 0; bit < 8; ++bit)
            if ((quint8(block[b]) >> bit) & 1) {
                // Table rows count from firstByte, so the table needs one row for each byte of the
                // range. Bits go from lowest to highest: an alarm byte 2 of 0x81 gives "Ground bin
                // full" and then "Front panel open". A set bit without text adds no line.
                const char* text = texts[b - firstByte][bit];
                if (text)
                    lines << QString::fromUtf8(text);
            }
    return lines.join(QLatin1Char('\n')).trimmed();
}

// Rows are bytes 2, 3 and 4 of the block, columns are bits 0 to 7. An entry's position is its
// meaning, so bits without text need a null to hold their place.
const char* const kTalentoAlarmBits[3][8] = {
    {"Ground bin full", "Ground bin removed", "Service heater filling (first filling excluded)", "Group motor error",
     "Coffee Heater NTC error", "Service Heater NTC error", "Group NTC error", "Front panel open"},
    {"Volumetric counter blocked (only during delivering and with pump ON)", "Coffee heater timeout expired",
     "Service heater timeout expired", "Group heater timeout expired", "Service Heater filling timeout expired",
     "Autosteamer Pt1000 error", "Clock system not valid", "Bin hopper open"},
    {"SERVICE requested", "MAINTENANCE requested", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// A single row, for byte 5, kept two-dimensional so that the same bit function can read it.
const char* const kTalentoStatusBits[1][8] = {
    {"Кофемолка включена", "Deca bay transition to open state", "Deca bay currently open", "Требуется чистка",
     "Запрос: \"нажмите Enter для промывки\"", "Предупреждение: слишком много кофе", "Режим самодиагностики",
     "Предупреждение: ресурс фильтра исчерпан"},
};

} // namespace

QString TalentoModeText(int mode)
{
    // The position in the array is the mode number; a new text belongs at the end unless the
    // numbers themselves change.
    static const char* const texts[] = {"Питание выключено",
                                        "Начальный разогрев",
                                        "Ожидание, готова к работе",
                                        "Перемещение кофейной группы",
                                        "Приготовление напитка",
                                        "Охлаждение сервисного нагревателя",
                                        "Блокировка из-за ошибки",
                                        "Заполнение сервисного нагревателя",
                                        "Ополаскивание кофейной группы",
                                        "Чистка кофейной группы",
                                        "Режим сбережения энергии",
                                        "Цикл ополаскивания после чистки",
                                        "Режим тестирования компонентов"};
    // The limit is taken from the array itself and follows it when a text is added.
    return talentoStatePick(texts, int(std::size(texts)), mode);
}

QString TalentoDispensingDrinkText(int drink)
{
    // Number 0 has no text, so the row stays empty for it. The list runs to 11, one further than
    // the drink types of the recipe records.
    static const char* const texts[] = {nullptr,      "Coffee", "Milk then Coffee",  "Coffee then Milk",
                                        "Caffelatte", "Macchiato", "Milk",           "How water",
                                        "Steam (manual)", "Steam (Autosteamer)", "Filter", "Cold Milk"};
    return talentoStatePick(texts, int(std::size(texts)), drink);
}

QString TalentoCleaningText(int cleaning)
{
    static const char* const texts[] = {"Чистка закончена",           "Передняя панель открыта",
                                        "Чистка в процессе",          "Чистка приостановлена",
                                        "Чистка: финальное ополаскивание", "Мотор группы движется вверх",
                                        "Мотор группы движется вниз"};
    return talentoStatePick(texts, int(std::size(texts)), cleaning);
}

QString TalentoAlarmsText(const QByteArray& block)
{
    // The byte range must match the three rows of the alarm table.
    return talentoStateBitLines(block, 2, 4, kTalentoAlarmBits);
}

QString TalentoStatusText(const QByteArray& block)
{
    return talentoStateBitLines(block, 5, 5, kTalentoStatusBits);
}

// The result has 14 rows in a fixed order whatever the block's length; missing bytes empty the
// values but never remove a row.
std::vector<TTalentoStateRow> DecodeTalentoState(const QByteArray& block)
{
    const auto has = [&](int offset) { return offset < block.size(); };
    // Missing is -1 rather than 0 because 0 is a real value: as a mode it would read as power off.
    const auto byte = [&](int offset) { return has(offset) ? int(quint8(block[offset])) : -1; };
    // Leaves the text empty for a missing byte, so that it cannot be taken for a measured 0.
    const auto number = [&](int offset) { return has(offset) ? QString::number(byte(offset)) : QString(); };
    std::vector<TTalentoStateRow> rows;
    rows.push_back({QString(), Translate(QStringLiteral("Режим")), Translate(TalentoModeText(byte(0)))});
    const QString units = Translate(QStringLiteral("Блоки выдачи"));
    const char* const unitNames[] = {"Вода", "Пар", "Кофе", "Молоко"};
    // One bit per unit from the lowest up: 5 marks water and coffee as active. The has(1) test is
    // needed because the -1 of a missing byte has all its bits set and would show all four units
    // as active.
    for (int bit = 0; bit < 4; ++bit)
        rows.push_back({units, Translate(QString::fromUtf8(unitNames[bit])),
                        has(1) && ((byte(1) >> bit) & 1) ? Translate(QStringLiteral("Активен")) : QString()});
    rows.push_back({QString(), Translate(QStringLiteral("Аварийные сигналы")), TalentoAlarmsText(block)});
    rows.push_back({QString(), Translate(QStringLiteral("Статус")), TalentoStatusText(block)});
    const QString drink = Translate(QStringLiteral("Готовящийся напиток"));
    rows.push_back({drink, Translate(QStringLiteral("Готовность, %")), number(6)});
    rows.push_back({drink, Translate(QStringLiteral("Напиток")), TalentoDispensingDrinkText(byte(7))});
    const QString temperature = Translate(QStringLiteral("Температура, °C"));
    const char* const heaters[] = {"Coffee heater", "Service heater", "Group", "Autosteamer"};
    // One byte per sensor, at 8 to 11 in the order of the names, printed without conversion.
    for (int n = 0; n < 4; ++n)
        rows.push_back({temperature, QString::fromUtf8(heaters[n]), number(8 + n)});
    // Byte 12 is the last of the block, so this is the first row to go empty when the block is cut
    // short.
    rows.push_back({QString(), Translate(QStringLiteral("Чистка")), Translate(TalentoCleaningText(byte(12)))});
    return rows;
}

} // namespace zx
