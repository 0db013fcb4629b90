#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace zx {

// The recipe block of a Talento machine: twenty 43-byte drink records, the
// standard recipes of drinks 1-10 and then their "X2" recipes.
constexpr int kTalentoDrinkSize = 43;
constexpr int kTalentoDrinkCount = 20;
constexpr int kTalentoRecipesSize = kTalentoDrinkSize * kTalentoDrinkCount;

// The name of a drink type (byte 6 of its record); "Unknown beverage" for a
// type the machine does not define.
QString TalentoDrinkTypeName(int type);
constexpr int kTalentoDrinkTypeCount = 11; // 0 "Disabled" .. 10 "Filter"
int TalentoDrinkType(const QByteArray& recipes, int drink);

// Drink n (1-20) of the block; empty when the block does not hold it whole.
QByteArray TalentoDrinkRecord(const QByteArray& recipes, int drink);
// The block with drink n's record replaced; the block as it was when either
// does not fit.
QByteArray TalentoWithDrinkRecord(const QByteArray& recipes, int drink, const QByteArray& record);
// "Напиток % (стандартный)" with n, or "Напиток % (X2)" with n - 10.
QString TalentoDrinkCaption(int drink);

// The fields of a drink record the recipe dialog edits.
enum class TTalentoDrinkField {
    MilkTime,
    MilkNoFoamTime,
    MilkAutoClean,
    RightGrinderTime,
    DefaultGrinder,
    CoffeeVolume,
    WettingTime,
    Tamping,
    Multicycles,
    ExtraWater,
    TeaTime,
    ManualSteam,
    AutoSteamTemperature,
    Pause,
    LeftGrinderTime,
    AirTemperature,
    AutoSteamDelay,
};
constexpr int kTalentoDrinkFieldCount = 17;

struct TTalentoDrinkItem {
    int value = 0;
    QString text;
};

struct TTalentoDrinkFieldInfo {
    TTalentoDrinkField field;
    QString caption;
    int offset = 0;
    int size = 1;
    // A list field names its values; a number field has a range.
    std::vector<TTalentoDrinkItem> items;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    // The machine keeps a copy of some bytes at a second place; -1 for none.
    int mirror = -1;
};

// In the order the dialog lists them.
const std::vector<TTalentoDrinkFieldInfo>& TalentoDrinkFields();
const TTalentoDrinkFieldInfo& TalentoDrinkFieldInfo(TTalentoDrinkField field);
// Whether the dialog shows the field for a drink of the type.
bool TalentoDrinkFieldShown(TTalentoDrinkField field, int type);
// "Диапазон: от 0 до 990; шаг: 5"; empty for a list.
QString TalentoDrinkFieldHint(const TTalentoDrinkFieldInfo& info);
// A number of a field with step 5 put on the nearest multiple of 5 (12 to
// 10, 13 to 15); any other field's number as it is.
int TalentoSnapDrinkValue(TTalentoDrinkField field, int value);
// A field's number as the record holds it.
int TalentoDrinkValue(const QByteArray& record, TTalentoDrinkField field);

// The record rebuilt from the type and the fields' numbers (kTalentoDrinkFieldCount,
// in the order of TTalentoDrinkField): byte 6 the type unless it is nullopt
// (a type the machine defines that the list does not know is kept), each
// field's number at its place and its mirror, the steam bytes 28-29 from the
// steam field the type shows (kept when it shows neither), byte 30 whether
// the drink is on. Every other byte stays as it came.
QByteArray TalentoRebuildDrink(const QByteArray& record, std::optional<int> type, const std::vector<int>& values);

} // namespace zx
