/*
 * Simulates one Talento coffee machine on two byte blocks, settings and recipes, that start with
 * factory values. The write methods check the block's size, correct the values in a copy and then
 * replace the stored block, so a refused block changes nothing. Readings are made up from a step
 * counter and the seed, and draw on both blocks: the recipes choose the drink being brewed, the
 * settings give the temperatures. Two-byte numbers in the blocks are stored high byte first.
 */
#include "appserver/simulator/coffee/TalentoDevice.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace zx {

namespace {

// The quint8 cast keeps bytes from 0x80 up from being sign-extended into the number.
int talentoDeviceNumber(const QByteArray& b, int offset, int size)
{
    int v = 0;
    for (int n = 0; n < size; ++n)
        v = (v << 8) | quint8(b[offset + n]);
    return v;
}

void talentoDevicePut(QByteArray& b, int offset, int size, int v)
{
    for (int n = size - 1; n >= 0; --n) {
        b[offset + n] = char(v & 0xFF);
        v >>= 8;
    }
}

// 92 °C gives 197.6 and so 198 °F; the 9.0 keeps the fraction for the rounding.
int talentoDeviceToF(int celsius)
{
    return int(std::lround(celsius * 9.0 / 5 + 32));
}

// A heater's set point: 0 switches it off, anything else lies in the range.
int talentoDeviceHeater(int v, int low, int high)
{
    return v == 0 ? 0 : std::clamp(v, low, high);
}

QByteArray talentoDeviceFactorySettings(int seed, bool fahrenheit)
{
    QByteArray s(TTalentoDevice::kSettingsSize, '\0');
    s[0] = char(0x02); // block version
    s[1] = char(0x10 + seed % 8);
    s[3] = char(fahrenheit ? 1 : 0);
    const auto temp = [&](int celsius) { return fahrenheit ? talentoDeviceToF(celsius) : celsius; };
    talentoDevicePut(s, 4, 2, temp(92));
    talentoDevicePut(s, 6, 2, temp(125));
    talentoDevicePut(s, 8, 2, temp(88));
    s[10] = 0;                        // waste into the bin
    talentoDevicePut(s, 11, 2, 30);   // of 30 pucks
    s[13] = 1;
    s[14] = 20;
    s[15] = 1;
    s[16] = 1;
    talentoDevicePut(s, 17, 2, 0x0700); // wash warnings at 07:00 and 19:30
    // 0x13 is hour 19 and 0x1E minute 30, each a plain binary byte.
    talentoDevicePut(s, 19, 2, 0x131E);
    s[25] = 20;
    s[26] = 4;
    // Seven 5-byte day records, two times and a flag each, fill bytes 27 to 61; days 0 and 6 are
    // the weekend.
    for (int k = 0; k < 7; ++k) {
        const bool weekend = k == 0 || k == 6;
        talentoDevicePut(s, 27 + 5 * k, 2, weekend ? 0 : 0x0730);
        talentoDevicePut(s, 29 + 5 * k, 2, weekend ? 0 : 0x1400);
        s[31 + 5 * k] = char(weekend ? 1 : 0);
    }
    s[62] = 2;
    s[63] = 1;
    s[64] = 0;
    s[65] = 1;
    talentoDevicePut(s, 66, 2, 65535);
    talentoDevicePut(s, 68, 2, 1500);
    s[70] = 1;
    talentoDevicePut(s, 71, 4, 5000);
    s[75] = 26;
    s[76] = 6;
    s[77] = 30;
    s[78] = 0;
    s[82] = char(fahrenheit ? 68 : 20);
    s[83] = 0;
    return s;
}

// A drink record: byte 0 the drink's number, 1-5 the machine's own, the
// rest the recipe of the type.
QByteArray talentoDeviceDrink(int drink, int type)
{
    QByteArray r(43, '\0');
    r[0] = char(drink);
    r[1] = char(0xA5);
    r[6] = char(type);
    const bool x2 = drink > 10;
    const auto put2 = [&](int offset, int v) { talentoDevicePut(r, offset, 2, v); };
    const bool coffee = type >= 1 && type <= 5;
    // The groups overlap: types 2 to 5 get these fields and those of the 2 to 6 group below.
    if (coffee || type == 10) {
        r[14] = r[32] = char(x2 ? 70 : 38);
        r[35] = r[37] = char(x2 ? 60 : 32);
        r[15] = 0;
        put2(16, type == 10 ? 180 : (x2 ? 80 : 40));
        r[19] = 10;
        r[20] = 1;
    }
    if (type == 1 || type == 10) {
        r[21] = char(x2 ? 2 : 1);
        r[22] = char(type == 10 ? 120 : 0);
    }
    if ((type >= 2 && type <= 6)) {
        put2(7, x2 ? 160 : 85);
        put2(9, type == 5 ? 20 : 40);
        r[12] = 3;
    }
    if (type == 5)
        r[33] = 3;
    if (type == 7)
        put2(25, 250);
    if (type == 8)
        put2(28, 150);
    if (type == 9) {
        put2(28, 65);
        r[39] = r[41] = 60;
        r[42] = 10;
    }
    r[30] = char(type == 0 ? 0 : 1);
    return r;
}

QByteArray talentoDeviceFactoryRecipes()
{
    // Espresso, cappuccino, coffee with milk, latte, macchiato, milk, tea,
    // manual steam, auto steam, filter; of the X2 recipes three are used.
    static const int types[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 5, 0, 0, 0, 0, 0, 0, 0};
    QByteArray block;
    for (int n = 0; n < 20; ++n)
        block += talentoDeviceDrink(n + 1, types[n]);
    return block;
}

} // namespace

TTalentoDevice::TTalentoDevice(int seed, bool fahrenheit, bool faulty)
    : m_settings(talentoDeviceFactorySettings(seed, fahrenheit)), m_recipes(talentoDeviceFactoryRecipes()),
      m_seed(seed), m_faulty(faulty)
{
}

int TTalentoDevice::temperatureCelsius(int offset) const
{
    const int v = talentoDeviceNumber(m_settings, offset, 2);
    // A set point of 0 means off in either unit, so it must not be converted, or it would turn
    // into -18 °C. 198 °F comes back as 92.
    return quint8(m_settings[3]) == 1 && v != 0 ? int(std::lround((v - 32) * 5.0 / 9)) : v;
}

QByteArray TTalentoDevice::readState()
{
    // Ready for three readings, then a drink in four (25 % each), drinks
    // taken in turn from the standard recipes in use.
    const int cycle = 7;
    // The seed shifts where a machine starts: with seed 31 the first reading has phase 3 and round
    // 4, so a machine without a fault is already brewing at 25 %.
    const int phase = (m_step + m_seed) % cycle;
    const int round = (m_step + m_seed) / cycle;
    ++m_step;
    QByteArray s(kStateSize, '\0');
    const bool brewing = !m_faulty && phase >= 3;
    s[0] = char(m_faulty ? 6 : brewing ? 4 : 2);
    int drinkType = 0;
    if (brewing) {
        // Starts at the round's own record and moves past unused ones, so with record 3 unused
        // rounds 3 and 4 both brew record 4. If all ten are unused the type stays 0.
        for (int n = 0; n < 10 && drinkType == 0; ++n)
            drinkType = quint8(m_recipes[43 * ((round + n) % 10) + 6]);
        // The state names the dispensing kind, the recipe the drink type:
        // they agree but for tea (hot water) and the steam kinds.
        s[6] = char((phase - 2) * 25);
        s[7] = char(drinkType == 7 ? 7 : std::min(drinkType, 10));
        s[1] = char(drinkType == 7 ? 1 : (drinkType == 8 || drinkType == 9) ? 2 : (drinkType >= 2 && drinkType <= 6) ? 0x0C : 0x04);
    }
    if (m_faulty)
        s[3] = char(0x02); // coffee heater timeout
    s[4] = char(round % 5 == 4 ? 1 : 0);
    s[5] = char(brewing ? 0x01 : 0);
    // A reading wanders from 2 below the set point to 1 above it, 90 to 93 for 92 °C, and is in °C
    // whatever the settings' unit. The wobble keeps the heaters out of step, a heater switched off
    // reads 20, and the clamp fits the value into one byte.
    const auto near = [&](int offset, int wobble) {
        const int set = temperatureCelsius(offset);
        return set == 0 ? 20 : std::clamp(set - 2 + (m_step + wobble) % 4, 0, 255);
    };
    s[8] = char(m_faulty ? 61 : near(4, 0));
    s[9] = char(near(6, 1));
    s[10] = char(near(8, 2));
    s[11] = char(quint8(m_settings[62]) == 2 ? 24 + m_step % 3 : 0);
    s[12] = 0;
    return s;
}

std::optional<QString> TTalentoDevice::writeSettings(const QByteArray& block)
{
    if (block.size() != kSettingsSize)
        return QStringLiteral("Блок настроек Talento должен содержать %1 байта, получено %2.")
            .arg(kSettingsSize)
            .arg(block.size());
    QByteArray s = block;
    s[0] = m_settings[0];
    s[1] = m_settings[1];
    s[2] = 0;
    // The block's own unit byte decides the ranges, so it is read before the heaters are checked.
    // A value above 1 counts as °C and is stored as 0.
    const bool f = quint8(s[3]) == 1;
    if (quint8(s[3]) > 1)
        s[3] = 0;
    const auto unit = [&](int celsius) { return f ? talentoDeviceToF(celsius) : celsius; };
    const auto heater = [&](int offset, int low, int high) {
        talentoDevicePut(s, offset, 2, talentoDeviceHeater(talentoDeviceNumber(s, offset, 2), unit(low), unit(high)));
    };
    // In °F the three ranges become 176-212, 176-266 and 122-221, so 150 °F sent for the first
    // heater is held as 176.
    heater(4, 80, 100);
    heater(6, 80, kMaxSteamCelsius);
    heater(8, 50, 105);
    s[10] = char(std::min(int(quint8(s[10])), 1));
    // The puck count is limited only while waste goes into the bin; otherwise it is kept as sent.
    if (s[10] == 0)
        talentoDevicePut(s, 11, 2, std::clamp(talentoDeviceNumber(s, 11, 2), 1, 40));
    // An impossible time becomes 00:00 as a whole, not the nearest valid one: 24:10 is held as
    // 00:00.
    const auto time = [&](int offset) {
        if (quint8(s[offset]) > 23 || quint8(s[offset + 1]) > 59)
            talentoDevicePut(s, offset, 2, 0);
    };
    for (int n = 0; n < 4; ++n)
        time(17 + 2 * n);
    for (int k = 0; k < 7; ++k) {
        time(27 + 5 * k);
        time(29 + 5 * k);
    }
    s[26] = char(std::min(int(quint8(s[26])), 12));
    s[79] = s[80] = s[81] = 0;
    m_settings = s;
    return std::nullopt;
}

std::optional<QString> TTalentoDevice::writeRecipes(const QByteArray& block)
{
    if (block.size() != kRecipesSize)
        return QStringLiteral("Блок рецептур Talento должен содержать %1 байт, получено %2.")
            .arg(kRecipesSize)
            .arg(block.size());
    QByteArray r = block;
    for (int n = 0; n < 20; ++n) {
        const int at = 43 * n;
        // A type above 10 makes the record unused. This must come before byte 30 is set, which
        // follows the corrected type whatever was sent there.
        if (quint8(r[at + 6]) > 10)
            r[at + 6] = 0;
        // Limits the top only: 1000 at offset 7 is held as 990, while 0 passes unchanged.
        const auto cap2 = [&](int offset, int high) {
            talentoDevicePut(r, at + offset, 2, std::min(talentoDeviceNumber(r, at + offset, 2), high));
        };
        cap2(7, 990);
        cap2(9, 990);
        cap2(16, 511);
        cap2(25, 600);
        cap2(28, 600);
        r[at + 30] = char(quint8(r[at + 6]) == 0 ? 0 : 1);
    }
    m_recipes = r;
    return std::nullopt;
}

} // namespace zx
