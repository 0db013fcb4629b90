/*
 * Turns an 84-byte settings block into one number per settings row and back, and gives the text
 * for each number. The row table describes where each number lies and how it is edited, and the
 * values run parallel to it: value n belongs to row n. Decoding brings temperatures to °C and the
 * date to a Julian day, so the rest can treat a value as one plain integer; rebuilding packs the
 * date again and writes the other numbers as they are. The unit flag has to be read before the
 * rows, since it decides the conversion.
 */
#include "audit/formats/TalentoSettings.h"

#include <QDate>
#include <QRegularExpression>

#include <cmath>

namespace zx {

namespace {

using TSettingItems = std::vector<TTalentoSettingItem>;

// The off state is always the number 0 and comes first: 80 to 100 gives 22 entries, "off" and 21
// temperatures.
TSettingItems talentoSettingsOffAnd(const char* off, int from, int to, int step = 1)
{
    TSettingItems items{{0, QString::fromUtf8(off)}};
    for (int v = from; v <= to; v += step)
        items.push_back({v, QString::number(v)});
    return items;
}

TSettingItems talentoSettingsNumbers(std::initializer_list<qint64> values)
{
    TSettingItems items;
    for (qint64 v : values)
        items.push_back({v, QString::number(v)});
    return items;
}

// Decoding, rebuilding and display share this date, so an invalid one is shown and written back as
// the same day.
const QDate& talentoSettingsFallbackDate()
{
    static const QDate d(2011, 1, 1);
    return d;
}

// The order of the rows is part of the contract: decoded values are indexed by it, and
// TalentoWasteTypeRow and TalentoWasteCountRow return fixed positions in it. A row inserted above
// those two means changing both numbers.
std::vector<TTalentoSettingRow> makeTalentoSettingRows()
{
    using K = TTalentoSettingKind;
    const auto S = [](const char* text) { return QString::fromUtf8(text); };
    std::vector<TTalentoSettingRow> rows;
    const auto list = [&](const char* category, const char* caption, int offset, int size, TSettingItems items,
                          const char* hint = nullptr) {
        TTalentoSettingRow r;
        r.category = S(category);
        r.caption = S(caption);
        r.offset = offset;
        r.size = size;
        r.items = std::move(items);
        if (hint)
            r.hint = S(hint);
        rows.push_back(std::move(r));
        // The pointer lets the caller set further members of the new row. It holds only until the
        // next row is added, since the vector may then move its elements.
        return &rows.back();
    };
    const auto time = [&](const char* category, const QString& caption, int offset, const char* hint) {
        TTalentoSettingRow r;
        r.category = S(category);
        r.caption = caption;
        r.offset = offset;
        r.size = 2;
        r.kind = K::Time;
        r.hint = S(hint);
        rows.push_back(std::move(r));
        return &rows.back();
    };

    const char* t = "Температура";
    // The temperature flag makes decode convert the number when the block is in Fahrenheit.
    list(t, "Кофе", 4, 2, talentoSettingsOffAnd("Выключено", 80, 100))->temperature = true;
    list(t, "Пар", 6, 2, talentoSettingsOffAnd("Выключено", 80, 140))->temperature = true;
    list(t, "Группа", 8, 2, talentoSettingsOffAnd("Выключено", 50, 105))->temperature = true;
    const char* w = "Сброс отходов";
    list(w, "Тип", 10, 1, {{0, S("Контейнер")}, {1, S("Прямой сброс")}});
    // The shared table can hold just one list, the one for waste type 0. For another type the list
    // has to come from TalentoWasteCountItems.
    list(w, "Количество", 11, 2, TalentoWasteCountItems(0));
    const char* o = "Прочее";
    list(o, "Цикл промывки", 13, 1, {{0, S("Группа")}, {1, S("Полный")}});
    list(o, "Ополаскивание группы, мин.", 14, 1,
         {{0, S("Отключено")}, {5, S("5")}, {10, S("10")}, {20, S("20")}, {40, S("40")}},
         "Время, через которое автоматически ополакивается группа (заваривающий узел), чтобы поддерживать его "
         "горячим");
    list(o, "Раздельный нагрев", 15, 1, {{0, S("Выключено")}, {1, S("Включено")}});
    list(o, "Экономия энергии", 16, 1, {{0, S("Выключено")}, {1, S("Режим 1")}, {2, S("Режим 2")}});
    const char* c = "Промывка";
    // Four two-byte times, at 17, 19, 21 and 23.
    for (int n = 0; n < 4; ++n)
        time(c, QStringLiteral("Время промывки %1").arg(n + 1), 17 + 2 * n, "00:00 - предупреждение отключено");
    // The byte holds tens of drinks, which lets 1000 fit as 100. The value 250 is the exception
    // and stands for no limit, not for 2500.
    list(c, "Количество приготовлений", 25, 1,
         {{5, S("50")}, {10, S("100")}, {20, S("200")}, {50, S("500")}, {100, S("1000")}, {250, S("Не ограничено")}},
         "Количество приготовлений до появления предупреждения о необходимости чистки");
    {
        TSettingItems items{{0, S("Не ограничено")}};
        for (int h = 1; h <= 12; ++h)
            items.push_back({h, QStringLiteral("%1 ч").arg(h)});
        list(c, "Сигнал промывки молочной системы", 26, 1, std::move(items),
             "Время с момента приготовления последнего напитка с молоком до появления предупреждения о "
             "необходимости чистки");
    }
    const char* a = "Автоматическое включение и выключение";
    // The week starts on Sunday. The words carry their preposition because they are appended to
    // the captions below.
    const char* const days[] = {"в вс", "в пн", "во вт", "в ср", "в чт", "в пт", "в сб"};
    // Each day takes five bytes: time on, time off and a one-byte switch. Sunday has 27, 29 and
    // 31; Saturday has 57, 59 and 61, right before the next row at 62.
    for (int k = 0; k < 7; ++k) {
        const bool shaded = k == 2 || k == 4 || k == 6;
        time(a, S("Время включения ") + S(days[k]), 27 + 5 * k, "00:00 - функция отключена")->shaded = shaded;
        time(a, S("Время выключения ") + S(days[k]), 29 + 5 * k, "00:00 - функция отключена")->shaded = shaded;
        // The switch is 0 for yes and 1 for no, so a zeroed byte reads as yes. The caption is
        // filled in through the pointer because it is put together from two parts.
        TTalentoSettingRow* off = list(a, "", 31 + 5 * k, 1, {{0, S("Да")}, {1, S("Нет")}});
        off->caption = S("Выключение ") + S(days[k]);
        off->shaded = shaded;
    }
    list(a, "Пар", 62, 1, {{0, S("Не активно")}, {1, S("Вручную")}, {2, S("Автоматически")}});
    list(a, "Горячая вода", 63, 1, {{0, S("Не активно")}, {1, S("Активно")}, {2, S("Активно с кофе")}});
    list(a, "Цикл промывки", 64, 1, {{0, S("Стоп выкл.")}, {1, S("Стоп вкл.")}});
    list(a, "SelfService", 65, 1, {{0, S("Выключено")}, {1, S("Включено")}});
    {
        TSettingItems items = talentoSettingsNumbers({0, 10, 20, 40, 80, 160});
        // The largest two-byte number stands for no limit; the filter row below uses it the same
        // way.
        items.push_back({65535, S("Не ограничено")});
        list(a, "Блокировка", 66, 2, std::move(items));
    }
    {
        TSettingItems items;
        for (int l : {500, 1000, 1500, 2000, 3000})
            items.push_back({l, QStringLiteral("%1 л").arg(l)});
        items.push_back({65535, S("Не ограничено")});
        list(a, "Ресурс фильтра", 68, 2, std::move(items));
    }
    const char* s = "Техсервис";
    list(s, "Критерий", 70, 1, {{0, S("Не активно")}, {1, S("По количеству циклов")}, {2, S("Дата")}});
    {
        // The counts go beyond 65535, so the row is four bytes wide: 100000 is stored as 0, 1,
        // 134, 160.
        TSettingItems items = talentoSettingsNumbers({0, 5, 10, 50, 100, 500, 1000});
        for (int v = 2000; v <= 10000; v += 1000)
            items.push_back({v, QString::number(v)});
        for (int v : {25000, 50000, 75000, 100000})
            items.push_back({v, QString::number(v)});
        list(s, "Количество циклов", 71, 4, std::move(items));
    }
    {
        // Filled in by hand because the two helpers make only list and time rows. The three bytes
        // are year, month and day.
        TTalentoSettingRow r;
        r.category = S(s);
        r.caption = S("Дата");
        r.offset = 75;
        r.size = 3;
        r.kind = K::Date;
        rows.push_back(std::move(r));
    }
    list(s, "Жетон", 78, 1, {{0, S("Не активно")}, {1, S("Активно")}, {2, S("Активно для воды")}});
    list(s, "Пониж. темп. кофе", 82, 1, talentoSettingsNumbers({10, 15, 20, 25, 30}))->temperature = true;
    list(s, "Мультивыбор", 83, 1, {{0, S("Выключено")}, {1, S("Включено")}});
    return rows;
}

// High byte first. Bytes past the end count as 0 but keep their place, so a number cut after its
// high byte still has that byte's weight.
qint64 talentoSettingsNumber(const QByteArray& block, int offset, int size)
{
    qint64 v = 0;
    for (int n = 0; n < size; ++n)
        v = (v << 8) | (offset + n < block.size() ? quint8(block[offset + n]) : 0);
    return v;
}

// Fills from the last byte backwards, taking the low 8 bits each time. The block must already
// reach offset + size; bits that do not fit the size are dropped.
void talentoSettingsPut(QByteArray& block, int offset, int size, qint64 value)
{
    for (int n = size - 1; n >= 0; --n) {
        block[offset + n] = char(value & 0xFF);
        value >>= 8;
    }
}

} // namespace

const std::vector<TTalentoSettingRow>& TalentoSettingRows()
{
    static const std::vector<TTalentoSettingRow> rows = makeTalentoSettingRows();
    return rows;
}

int TalentoWasteTypeRow()
{
    // A position in the table, counted from 0, not an offset in the block: the three temperatures
    // come first.
    return 3;
}

int TalentoWasteCountRow()
{
    return 4;
}

std::vector<TTalentoSettingItem> TalentoWasteCountItems(qint64 wasteType)
{
    TSettingItems items;
    // Type 0, the container, counts in single steps; any other type gets the coarser list with its
    // "no limit" entry.
    if (wasteType == 0) {
        for (int n = 1; n <= 40; ++n)
            items.push_back({n, QString::number(n)});
        return items;
    }
    items = talentoSettingsNumbers({50, 100, 150, 200, 500, 1000});
    items.push_back({65535, QStringLiteral("Не ограничено")});
    return items;
}

QString TalentoTimeText(qint64 value)
{
    // 1797 is 7 * 256 + 5 and gives "07:05". The two bytes are printed as they stand, without a
    // check that they form a real time.
    return QStringLiteral("%1:%2")
        .arg((value >> 8) & 0xFF, 2, 10, QLatin1Char('0'))
        .arg(value & 0xFF, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> ParseTalentoTime(const QString& text)
{
    // The hour may have one digit but the minutes need two, so "7:5" is refused. Spaces around the
    // time are accepted.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    if (h > 23 || min > 59)
        return std::nullopt;
    // The hour goes into the high byte, the reverse of TalentoTimeText: 23:59 is 5947.
    return qint64(h) * 256 + min;
}

TTalentoSettings TTalentoSettings::decode(const QByteArray& block)
{
    TTalentoSettings s;
    // Two zero bytes to begin with, so a block shorter than that still leaves both defined.
    s.kept = QByteArray(2, '\0');
    for (int n = 0; n < 2 && n < block.size(); ++n)
        s.kept[n] = block[n];
    s.fahrenheit = block.size() > 3 && quint8(block[3]) == 1;
    // With the Fahrenheit flag set, a stored 194 becomes 90 and 195 becomes 91, rounded to the
    // nearest degree.
    for (const TTalentoSettingRow& row : TalentoSettingRows()) {
        qint64 v = talentoSettingsNumber(block, row.offset, row.size);
        if (row.kind == TTalentoSettingKind::Date) {
            // The three bytes arrive packed in one number: 24, 3, 15 is 15.03.2024. Month 0 or day
            // 0, as in a zeroed block, is not a valid date and takes the fallback.
            QDate d(2000 + int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
            if (!d.isValid())
                d = talentoSettingsFallbackDate();
            v = d.toJulianDay();
        } else if (row.temperature && s.fahrenheit && v != 0) {
            // A heater switched off is 0 in either unit; converting it would
            // send a negative number back.
            v = qint64(std::lround((double(v) - 32) * 5 / 9));
        }
        s.values.push_back(v);
    }
    return s;
}

QByteArray TTalentoSettings::rebuild() const
{
    // Starting from zeros settles each byte that neither the kept bytes nor a row writes.
    QByteArray block(kSize, '\0');
    for (int n = 0; n < 2 && n < kept.size(); ++n)
        block[n] = kept[n];
    const auto& rows = TalentoSettingRows();
    for (size_t n = 0; n < rows.size(); ++n) {
        const TTalentoSettingRow& row = rows[n];
        // A vector shorter than the table is allowed; the rows without a value use 0.
        qint64 v = n < values.size() ? values[n] : 0;
        if (row.kind == TTalentoSettingKind::Date) {
            QDate d = QDate::fromJulianDay(v);
            if (!d.isValid())
                d = talentoSettingsFallbackDate();
            // The year goes out as its last two digits, to which decode adds 2000 again.
            v = (qint64(d.year() % 100) << 16) | (d.month() << 8) | d.day();
        }
        talentoSettingsPut(block, row.offset, row.size, v);
    }
    return block;
}

QString TalentoSettingText(const TTalentoSettingRow& row, qint64 value)
{
    if (row.kind == TTalentoSettingKind::Time)
        return TalentoTimeText(value);
    if (row.kind == TTalentoSettingKind::Date) {
        const QDate d = QDate::fromJulianDay(value);
        return (d.isValid() ? d : talentoSettingsFallbackDate()).toString(QStringLiteral("dd.MM.yyyy"));
    }
    const std::vector<TTalentoSettingItem>& items = row.items;
    for (const TTalentoSettingItem& item : items)
        if (item.value == value)
            return item.text;
    // Reached when the list has no entry for the number: a coffee temperature of 79 shows as "79".
    return QString::number(value);
}

} // namespace zx
