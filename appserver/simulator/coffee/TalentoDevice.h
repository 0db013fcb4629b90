#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zx {

// A Talento coffee machine behind a terminal, as far as the server reaches
// it: a 13-byte state that moves on with every reading, an 84-byte settings
// block and an 860-byte block of twenty drink records. The machine checks
// what it is sent against ranges of its own, a little narrower than the
// desk's, and keeps what it can hold, so a write is not always echoed.
class TTalentoDevice {
public:
    static constexpr int kStateSize = 13;
    static constexpr int kSettingsSize = 84;
    static constexpr int kRecipesSize = 860;
    // The highest steam temperature the boiler takes, in °C.
    static constexpr int kMaxSteamCelsius = 130;

    // fahrenheit: the machine reports its temperatures in °F until it is
    // sent a block in °C; faulty: its coffee heater timed out.
    TTalentoDevice(int seed, bool fahrenheit, bool faulty);

    // The state as read now; each reading moves the machine on: it waits
    // ready, brews a drink in a few readings and waits again.
    QByteArray readState();
    const QByteArray& settings() const { return m_settings; }
    const QByteArray& recipes() const { return m_recipes; }
    // The block is taken, bytes 0-1 staying the machine's own and every
    // value outside the machine's range put on its nearest end; returns the
    // refusal for a block of another size, else nullopt.
    std::optional<QString> writeSettings(const QByteArray& block);
    std::optional<QString> writeRecipes(const QByteArray& block);

    void setFaulty(bool faulty) { m_faulty = faulty; }

private:
    int temperatureCelsius(int offset) const;

    QByteArray m_settings;
    QByteArray m_recipes;
    int m_step = 0;
    int m_seed = 0;
    bool m_faulty = false;
};

} // namespace zx
