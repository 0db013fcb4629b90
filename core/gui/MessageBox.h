#pragma once

#include "core/text/Prompt.h"

namespace zx {

// The questions of the core as modal message boxes over the active window.
class TMessageBoxPrompt : public TPromptService {
public:
    int ask(TPromptKind kind, const QString& caption, const QString& text) override;
};

// Makes message boxes answer every question of the process from now on.
void installMessageBoxPrompt();

} // namespace zx
