#pragma once

#include <QString>

#include <optional>

namespace zx {

// The start of a card project's production day as it is stored: "hh:mm"
// within 00:00-23:59, or empty for midnight. The card's mask editor lets
// any digits and half-typed times through, so its text is checked before it
// is saved: returns the text to store (empty when nothing was typed, the
// mask's colon alone included), or nothing when the text is no such time.
std::optional<QString> BeginningOfDayText(const QString& shown);

// Why a project is not saved with such a text.
QString BeginningOfDayError();

} // namespace zx
