#pragma once

#include "core/wire/JValue.h"

#include <QString>

#include <string_view>
#include <vector>

namespace zx::kernel {

// How a 64-bit letter ('l', 'u') is read. What an end sends must have the full
// width, or a caller's narrowing slips through; what the server receives may
// come narrower from an older client, and reading it widened loses nothing.
enum class TWideLetters { Exact, AnyInteger };

// True when values follow a layout of kKernelKinds ("*" is not checked); why
// tells where they part.
bool FollowsLayout(std::string_view layout, const std::vector<TJValue>& values, QString* why = nullptr,
                   TWideLetters wide = TWideLetters::Exact);

} // namespace zx::kernel
