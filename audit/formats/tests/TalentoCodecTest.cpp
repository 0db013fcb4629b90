/*
 * Checks how three kinds of byte block are decoded and, for two of them, written back: a state of
 * 13 bytes, settings of 84, and drinks of 860 made of 20 records. The state becomes rows of
 * captions and values. Settings and drink records become numbers that can be changed and rebuilt
 * into bytes, so their tests also look at the bytes that must survive the trip. Tables of setting
 * rows and drink fields tie a value to its caption, and the tests look rows up in them. Numbers of
 * two bytes have the high byte first.
 */
#include "audit/formats/TalentoDrink.h"
#include "audit/formats/TalentoSettings.h"
#include "audit/formats/TalentoState.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace zx;

namespace {

QByteArray talentoBytes(std::initializer_list<int> bytes)
{
    QByteArray b;
    for (const int v : bytes)
        b.append(char(v));
    return b;
}

// Returns a marker for a missing row, so that a test can tell it from a row whose value is empty.
QString talentoStateValue(const std::vector<TTalentoStateRow>& rows, const QString& category, const QString& caption)
{
    for (const TTalentoStateRow& r : rows)
        if (r.category == category && r.caption == caption)
            return r.value;
    return QStringLiteral("<no row>");
}

// Callers use the result as an index into the table, so caption and offset must name a row that
// exists. A caption changed in the table has to be changed in the tests too.
int talentoRowOf(const QString& caption, int offset)
{
    const auto& rows = TalentoSettingRows();
    for (size_t n = 0; n < rows.size(); ++n)
        if (rows[n].caption == caption && rows[n].offset == offset)
            return int(n);
    return -1;
}

// A settings block as a machine in °C holds it: every row on a listed value.
QByteArray talentoCelsiusBlock()
{
    // Byte 3 stays 0, which means °C. The heater temperatures take two bytes each, so 92 goes to
    // byte 5 and its high byte 4 stays 0.
    QByteArray s(84, '\0');
    s[0] = 0x02;
    s[1] = 0x15;
    s[5] = char(92);
    s[7] = char(125);
    s[9] = char(88);
    s[12] = 30;
    s[14] = 20;
    s[17] = 7;
    s[25] = 20;
    s[27] = 7, s[28] = 30, s[29] = 20;
    s[68] = 0x05, s[69] = char(0xDC);
    s[74] = char(0x88), s[73] = 0x13; // 5000
    s[75] = 26, s[76] = 6, s[77] = 30;
    s[82] = 20;
    return s;
}

} // namespace

// ---- State

TEST(TalentoState, RowsFollowTheBytesAndUnknownValuesStayEmpty)
{
    // Byte 0 is the mode and byte 1 the dispensing units, one bit each: 0x05 sets bits 0 and 2,
    // water and coffee. Bytes 2 to 4 are the alarms, 5 the status, 6 the readiness, 7 the drink, 8
    // to 11 the temperatures and 12 the cleaning step.
    const QByteArray block = talentoBytes({4, 0x05, 0x81, 0x02, 0x03, 0x09, 75, 5, 93, 124, 87, 25, 2});
    const auto rows = DecodeTalentoState(block);
    EXPECT_EQ(talentoStateValue(rows, {}, QStringLiteral("Режим")), QStringLiteral("Приготовление напитка"));
    EXPECT_EQ(talentoStateValue(rows, QStringLiteral("Блоки выдачи"), QStringLiteral("Вода")), QStringLiteral("Активен"));
    EXPECT_EQ(talentoStateValue(rows, QStringLiteral("Блоки выдачи"), QStringLiteral("Пар")), QString());
    EXPECT_EQ(talentoStateValue(rows, QStringLiteral("Блоки выдачи"), QStringLiteral("Кофе")), QStringLiteral("Активен"));
    // 0x81, 0x02 and 0x03 have five bits set between them, hence five lines.
    EXPECT_EQ(talentoStateValue(rows, {}, QStringLiteral("Аварийные сигналы")),
              QStringLiteral("Ground bin full\nFront panel open\nCoffee heater timeout expired\n"
                             "SERVICE requested\nMAINTENANCE requested"));
    EXPECT_EQ(talentoStateValue(rows, {}, QStringLiteral("Статус")),
              QStringLiteral("Кофемолка включена\nТребуется чистка"));
    EXPECT_EQ(talentoStateValue(rows, QStringLiteral("Готовящийся напиток"), QStringLiteral("Готовность, %")),
              QStringLiteral("75"));
    EXPECT_EQ(talentoStateValue(rows, QStringLiteral("Готовящийся напиток"), QStringLiteral("Напиток")),
              QStringLiteral("Macchiato"));
    EXPECT_EQ(talentoStateValue(rows, QStringLiteral("Температура, °C"), QStringLiteral("Autosteamer")),
              QStringLiteral("25"));
    EXPECT_EQ(talentoStateValue(rows, {}, QStringLiteral("Чистка")), QStringLiteral("Чистка в процессе"));

    struct Case {
        int mode, drink, cleaning;
        const char *modeText, *drinkText, *cleaningText;
    };
    // The mode, drink and cleaning lists end at 12, 11 and 6. The number after the end, like 255,
    // must give an empty text and not reach outside the list. Drink 0 has an empty text as well.
    const Case cases[] = {
        {0, 0, 0, "Питание выключено", "", "Чистка закончена"},
        {12, 7, 6, "Режим тестирования компонентов", "How water", "Мотор группы движется вниз"},
        {13, 12, 7, "", "", ""},
        {255, 11, 255, "", "Cold Milk", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(TalentoModeText(c.mode), QString::fromUtf8(c.modeText));
        EXPECT_EQ(TalentoDispensingDrinkText(c.drink), QString::fromUtf8(c.drinkText));
        EXPECT_EQ(TalentoCleaningText(c.cleaning), QString::fromUtf8(c.cleaningText));
    }
}

TEST(TalentoState, AShortBlockShowsWhatItHas)
{
    // The block ends inside the alarm bytes. 0x08 is the milk bit. Rows whose bytes are not there
    // stay in the list with an empty value.
    const auto rows = DecodeTalentoState(talentoBytes({2, 0x08, 0}));
    EXPECT_EQ(talentoStateValue(rows, {}, QStringLiteral("Режим")), QStringLiteral("Ожидание, готова к работе"));
    EXPECT_EQ(talentoStateValue(rows, QStringLiteral("Блоки выдачи"), QStringLiteral("Молоко")), QStringLiteral("Активен"));
    EXPECT_EQ(talentoStateValue(rows, QStringLiteral("Температура, °C"), QStringLiteral("Group")), QString());
    EXPECT_EQ(talentoStateValue(rows, {}, QStringLiteral("Чистка")), QString());
    // No bytes at all still give the same number of rows, so the row count does not depend on the
    // data.
    EXPECT_EQ(DecodeTalentoState(QByteArray()).size(), rows.size());
}

// ---- Settings

TEST(TalentoSettings, RowsLieAtTheirOffsetsWithoutOverlap)
{
    // owner marks each byte that a row has taken, which shows both a second row on the same byte
    // and a byte left without a row.
    QByteArray owner(84, '\0');
    for (const TTalentoSettingRow& r : TalentoSettingRows()) {
        for (int n = r.offset; n < r.offset + r.size; ++n) {
            // This must stop the test, because the lines below index the 84 bytes of owner with n.
            ASSERT_LT(n, 84) << r.caption.toStdString();
            EXPECT_EQ(owner[n], 0) << r.caption.toStdString() << " overlaps at " << n;
            owner[n] = 1;
        }
    }
    // Only the machine's own bytes, the unit and the reserve are no row's.
    for (int n : {0, 1, 2, 3, 79, 80, 81})
        EXPECT_EQ(owner[n], 0) << n;
    // Only the seven bytes just listed may be free, so the rows must fill the other 77 without a
    // gap.
    EXPECT_EQ(owner.count('\1'), 84 - 7);
    EXPECT_EQ(TalentoSettingRows()[size_t(TalentoWasteTypeRow())].offset, 10);
    EXPECT_EQ(TalentoSettingRows()[size_t(TalentoWasteCountRow())].offset, 11);
    const auto shaded = [](int offset) {
        for (const TTalentoSettingRow& r : TalentoSettingRows())
            if (r.offset == offset)
                return r.shaded;
        return false;
    };
    // A day takes five bytes from 27 on, with rows at the first, third and fifth of them, and day
    // 1 is Monday. Tuesday's last row therefore lies at 27 + 5 * 2 + 4 = 41, the offset looked up
    // below.
    EXPECT_FALSE(shaded(27 + 5 * 1)); // Monday
    EXPECT_TRUE(shaded(29 + 5 * 2));  // Tuesday
    EXPECT_TRUE(shaded(31 + 5 * 6));  // Saturday
    EXPECT_EQ(TalentoSettingRows()[size_t(talentoRowOf(QStringLiteral("Выключение во вт"), 41))].caption,
              QStringLiteral("Выключение во вт"));
}

TEST(TalentoSettings, FahrenheitIsShownInCelsiusAndWrittenInCelsius)
{
    QByteArray f = talentoCelsiusBlock();
    f[3] = 1;
    // (194 - 32) * 5 / 9 = 90. The next pair is 1 * 256 + 1 = 257, and (257 - 32) * 5 / 9 = 125.
    f[4] = 0, f[5] = char(194);  // 90 °C
    f[6] = 1, f[7] = 1;          // 257 °F: 125 °C
    f[8] = 0, f[9] = 0;          // the group heater off
    f[82] = 68;                  // 20 °C
    const TTalentoSettings s = TTalentoSettings::decode(f);
    EXPECT_TRUE(s.fahrenheit);
    EXPECT_EQ(s.values[size_t(talentoRowOf(QStringLiteral("Кофе"), 4))], 90);
    EXPECT_EQ(s.values[size_t(talentoRowOf(QStringLiteral("Пар"), 6))], 125);
    // 0 means switched off and must pass the conversion untouched. Taken as a temperature, 0 °F
    // would become about -18 °C.
    EXPECT_EQ(s.values[size_t(talentoRowOf(QStringLiteral("Группа"), 8))], 0);
    EXPECT_EQ(s.values[size_t(talentoRowOf(QStringLiteral("Пониж. темп. кофе"), 82))], 20);
    const QByteArray back = s.rebuild();
    // The numbers go back in °C, so the unit byte has to be cleared with them, or 90 would be read
    // as 90 °F.
    EXPECT_EQ(back[3], 0);
    EXPECT_EQ(quint8(back[5]), 90);
    EXPECT_EQ(quint8(back[7]), 125);
    EXPECT_EQ(quint8(back[9]), 0);
    EXPECT_EQ(quint8(back[82]), 20);
}

TEST(TalentoSettings, AnUnchangedBlockRebuildsToItselfButForTheForcedBytes)
{
    QByteArray block = talentoCelsiusBlock();
    // This block is in °C and has zeros in the forced bytes, so the round trip must not change a
    // byte.
    EXPECT_EQ(TTalentoSettings::decode(block).rebuild(), block);
    block[2] = 7;
    block[79] = 1, block[80] = 2, block[81] = 3;
    // A value no list names is written back as it came.
    block[14] = 33;
    QByteArray expected = block;
    // Byte 2 and bytes 79 to 81 belong to no row, and rebuild writes them as 0 whatever came in.
    // The 33 in byte 14 has to survive.
    expected[2] = 0;
    expected[79] = expected[80] = expected[81] = 0;
    EXPECT_EQ(TTalentoSettings::decode(block).rebuild(), expected);
    // The list has no text for 33, so the number itself is shown.
    EXPECT_EQ(TalentoSettingText(TalentoSettingRows()[size_t(talentoRowOf(QStringLiteral("Ополаскивание группы, мин."), 14))],
                                 33),
              QStringLiteral("33"));
}

TEST(TalentoSettings, DatesAndTimes)
{
    const int dateRow = talentoRowOf(QStringLiteral("Дата"), 75);
    const TTalentoSettingRow& date = TalentoSettingRows()[size_t(dateRow)];
    struct Case {
        int y, m, d;
        const char* shown;
    };
    // The bytes are the year counted from 2000, the month and the day. A date that does not exist,
    // such as 30 February, month 13 or three zeros, falls back to 01.01.2011.
    const Case cases[] = {{26, 6, 30, "30.06.2026"}, {26, 2, 30, "01.01.2011"}, {0, 0, 0, "01.01.2011"},
                          {99, 12, 31, "31.12.2099"}, {255, 13, 1, "01.01.2011"}};
    for (const Case& c : cases) {
        QByteArray b = talentoCelsiusBlock();
        b[75] = char(c.y), b[76] = char(c.m), b[77] = char(c.d);
        const TTalentoSettings s = TTalentoSettings::decode(b);
        EXPECT_EQ(TalentoSettingText(date, s.values[size_t(dateRow)]), QString::fromUtf8(c.shown)) << c.y;
    }
    // The year goes out as its last two figures.
    TTalentoSettings s = TTalentoSettings::decode(talentoCelsiusBlock());
    // The date row holds a Julian day number, so a new date must be set in that form. rebuild
    // splits it into bytes again.
    s.values[size_t(dateRow)] = QDate(2031, 3, 9).toJulianDay();
    const QByteArray out = s.rebuild();
    EXPECT_EQ(out.mid(75, 3), talentoBytes({31, 3, 9}));

    struct TimeCase {
        const char* text;
        int value; // -1: no time
    };
    // A time is hour * 256 + minute, so 23:59 is 0x173B. Spaces around it are dropped, and the
    // hour may have one figure but the minute needs two. Real times start at 0, which leaves -1
    // free to mean no time here.
    const TimeCase times[] = {{"07:05", 0x0705}, {"7:05", 0x0705}, {" 23:59 ", 0x173B}, {"00:00", 0},
                              {"24:00", -1},    {"7:60", -1},      {"705", -1},        {"", -1},
                              {"07:5", -1},     {"ab:cd", -1}};
    for (const TimeCase& t : times) {
        const std::optional<qint64> v = ParseTalentoTime(QString::fromUtf8(t.text));
        EXPECT_EQ(v ? int(*v) : -1, t.value) << t.text;
    }
    EXPECT_EQ(TalentoTimeText(0x0705), QStringLiteral("07:05"));
    // 0x1E is 30 and 0x46 is 70. Parsing checks the range of hour and minute, showing does not.
    EXPECT_EQ(TalentoTimeText(0x1E46), QStringLiteral("30:70")); // what a machine holds is shown as it is
}

TEST(TalentoSettings, WasteCountListFollowsTheType)
{
    // Type 0 offers the counts 1 to 40. Type 1 has seven entries from 50 up and ends with 65535,
    // the most that two bytes can hold, as no limit.
    const auto bin = TalentoWasteCountItems(0);
    ASSERT_EQ(bin.size(), 40u);
    EXPECT_EQ(bin.front().value, 1);
    EXPECT_EQ(bin.back().value, 40);
    const auto drain = TalentoWasteCountItems(1);
    ASSERT_EQ(drain.size(), 7u);
    EXPECT_EQ(drain.front().value, 50);
    EXPECT_EQ(drain.back().value, 65535);
    EXPECT_EQ(drain.back().text, QStringLiteral("Не ограничено"));
}

TEST(TalentoSettings, AShortBlockIsNeverReadPastItsEnd)
{
    // Byte 3 is present and sets °F, while byte 4 is just the high half of the coffee temperature.
    // rebuild still returns a full block of 84 bytes.
    const TTalentoSettings s = TTalentoSettings::decode(talentoBytes({9, 8, 0, 1, 0}));
    EXPECT_EQ(s.kept, talentoBytes({9, 8}));
    EXPECT_TRUE(s.fahrenheit);
    EXPECT_EQ(s.rebuild().size(), 84);
    // With nothing kept, the two bytes at the start are zeros.
    EXPECT_EQ(TTalentoSettings::decode(QByteArray()).rebuild().left(2), talentoBytes({0, 0}));
}

// ---- Drink records

TEST(TalentoDrink, TypeNamesAndCaptions)
{
    EXPECT_EQ(TalentoDrinkTypeName(1), QStringLiteral("Coffe"));
    EXPECT_EQ(TalentoDrinkTypeName(10), QStringLiteral("Filter"));
    EXPECT_EQ(TalentoDrinkTypeName(11), QStringLiteral("Unknown beverage"));
    EXPECT_EQ(TalentoDrinkTypeName(-1), QStringLiteral("Unknown beverage"));
    EXPECT_EQ(TalentoDrinkCaption(3), QStringLiteral("Напиток 3 (стандартный)"));
    // Drink 13 is the X2 form of drink 3, ten numbers on.
    EXPECT_EQ(TalentoDrinkCaption(13), QStringLiteral("Напиток 3 (X2)"));
    QByteArray block(860, '\0');
    // Drinks count from 1, so drink 13 begins at 43 * 12 = 516. Byte 6 of a record is its type.
    block[43 * 12 + 6] = 5;
    EXPECT_EQ(TalentoDrinkType(block, 13), 5);
    EXPECT_EQ(TalentoDrinkRecord(block, 13).size(), 43);
    // 860 / 43 = 20 records, so drink 21 has none. With one byte cut off the block, drink 20 comes
    // back empty and not as a short record.
    EXPECT_TRUE(TalentoDrinkRecord(block, 21).isEmpty());
    EXPECT_TRUE(TalentoDrinkRecord(block.left(859), 20).isEmpty());
    // A record of 42 bytes is refused and the block comes back as it was. One of 43 replaces the
    // last record.
    EXPECT_EQ(TalentoWithDrinkRecord(block, 20, QByteArray(42, 'x')), block);
    EXPECT_EQ(TalentoWithDrinkRecord(block, 20, QByteArray(43, 'x')).right(43), QByteArray(43, 'x'));
}

TEST(TalentoDrink, FieldsShownPerType)
{
    using F = TTalentoDrinkField;
    struct Case {
        int type;
        std::vector<F> shown;
    };
    // These six fields go with types 1, 3, 5 and 10, and plus adds what a type shows beyond them.
    const std::vector<F> coffee{F::RightGrinderTime, F::DefaultGrinder, F::CoffeeVolume,
                                F::WettingTime,      F::Tamping,        F::LeftGrinderTime};
    auto plus = [&](std::vector<F> more) {
        std::vector<F> all = coffee;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Case cases[] = {
        {0, {}},
        {1, plus({F::Multicycles, F::ExtraWater})},
        {10, plus({F::Multicycles, F::ExtraWater})},
        {3, plus({F::MilkTime, F::MilkNoFoamTime, F::MilkAutoClean})},
        {5, plus({F::MilkTime, F::MilkNoFoamTime, F::MilkAutoClean, F::Pause})},
        {6, {F::MilkTime, F::MilkNoFoamTime, F::MilkAutoClean}},
        {7, {F::TeaTime}},
        {8, {F::ManualSteam}},
        {9, {F::AutoSteamTemperature, F::AirTemperature, F::AutoSteamDelay}},
        {11, {}},
    };
    // The inner loop visits the whole field table, so a field shown by mistake fails just as one
    // left out does.
    for (const Case& c : cases)
        for (const TTalentoDrinkFieldInfo& info : TalentoDrinkFields()) {
            const bool expected = std::find(c.shown.begin(), c.shown.end(), info.field) != c.shown.end();
            EXPECT_EQ(TalentoDrinkFieldShown(info.field, c.type), expected)
                << "type " << c.type << ": " << info.caption.toStdString();
        }
}

TEST(TalentoDrink, SnappingAndHints)
{
    using F = TTalentoDrinkField;
    struct Case {
        F field;
        int in, out;
    };
    // The milk, tea and manual steam fields go to the nearest multiple of 5: 12 is 2 above 10, and
    // 13 is 2 below 15. The coffee volume and the autosteam temperature have no such step and stay
    // as given.
    const Case cases[] = {{F::MilkTime, 12, 10},   {F::MilkTime, 13, 15},     {F::MilkNoFoamTime, 0, 0},
                          {F::TeaTime, 598, 600},   {F::ManualSteam, 1, 0},    {F::ManualSteam, 3, 5},
                          {F::CoffeeVolume, 13, 13}, {F::AutoSteamTemperature, 33, 33}};
    for (const Case& c : cases)
        EXPECT_EQ(TalentoSnapDrinkValue(c.field, c.in), c.out) << c.in;
    // A hint gives the range and, where the field has one, the step. The default grinder gets no
    // hint.
    EXPECT_EQ(TalentoDrinkFieldHint(TalentoDrinkFieldInfo(F::MilkTime)), QStringLiteral("Диапазон: от 0 до 990; шаг: 5"));
    EXPECT_EQ(TalentoDrinkFieldHint(TalentoDrinkFieldInfo(F::AutoSteamTemperature)),
              QStringLiteral("Диапазон: от 30 до 90"));
    EXPECT_EQ(TalentoDrinkFieldHint(TalentoDrinkFieldInfo(F::DefaultGrinder)), QString());
}

TEST(TalentoDrink, RebuildWritesTheShownFieldsAndKeepsTheRest)
{
    using F = TTalentoDrinkField;
    QByteArray record(43, '\0');
    // The bytes run from 0xC0 to 0xEA, each different and none 0, so one that is moved or cleared
    // is seen.
    for (int n = 0; n < 43; ++n)
        record[n] = char(0xC0 + n);
    record[6] = 8;
    // values is indexed by field. It is filled from the record first, so that a field the test
    // does not set is not written as 0.
    std::vector<int> values(kTalentoDrinkFieldCount, 0);
    for (const TTalentoDrinkFieldInfo& info : TalentoDrinkFields())
        values[size_t(info.field)] = TalentoDrinkValue(record, info.field);
    // The manual steam and the autosteam temperature share bytes 28 and 29. Both are set, to
    // different numbers, so the output tells which one the type picked.
    values[size_t(F::ManualSteam)] = 125;
    values[size_t(F::AutoSteamTemperature)] = 70;
    values[size_t(F::RightGrinderTime)] = 40;
    values[size_t(F::LeftGrinderTime)] = 41;
    values[size_t(F::AirTemperature)] = 55;

    // Type 8: the manual steam goes to 28-29.
    QByteArray out = TalentoRebuildDrink(record, 8, values);
    EXPECT_EQ(out.mid(28, 2), talentoBytes({0, 125}));
    EXPECT_EQ(out[30], 1);
    // The two grinder times and the air temperature go to two bytes each. They are written
    // although type 8 does not show these fields.
    EXPECT_EQ(out.mid(14, 1) + out.mid(32, 1), talentoBytes({40, 40}));
    EXPECT_EQ(out.mid(35, 1) + out.mid(37, 1), talentoBytes({41, 41}));
    EXPECT_EQ(out.mid(39, 1) + out.mid(41, 1), talentoBytes({55, 55}));
    // These bytes must pass through as they came. Byte 6 is not in the list because it holds the
    // type, nor is 30, which is checked above.
    for (int n : {0, 1, 2, 3, 4, 5, 11, 13, 18, 23, 24, 27, 31, 34, 36, 38, 40})
        EXPECT_EQ(out[n], record[n]) << n;

    // Switched to type 9 before OK: the final temperature instead.
    out = TalentoRebuildDrink(record, 9, values);
    EXPECT_EQ(out.mid(28, 2), talentoBytes({0, 70}));
    EXPECT_EQ(out[6], 9);

    // Type 1 to 0: the drink goes off, the values stay.
    record[6] = 1;
    out = TalentoRebuildDrink(record, 0, values);
    // Byte 30 says whether the drink is on: 0 for type 0, and 1 in the other cases here.
    EXPECT_EQ(out[30], 0);
    EXPECT_EQ(out[14], 40);
    // Neither steam field shown: 28-29 as they came.
    EXPECT_EQ(out.mid(28, 2), record.mid(28, 2));

    // A type the list does not know stays unless one is chosen.
    record[6] = 12;
    // nullopt means that no type was chosen, so byte 6 keeps its 12, and the drink stays on
    // because 12 is not 0.
    out = TalentoRebuildDrink(record, std::nullopt, values);
    EXPECT_EQ(quint8(out[6]), 12);
    EXPECT_EQ(out[30], 1);
}
