#pragma once

#include "core/text/Format.h"

#include <QString>

namespace zx {

// Application title: the caption of every message box. The translator keeps it
// in the current language.

QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// ---------------------------------------------------------------------------
// Translation front ends

QString Translate(const QString& text);
// Translates, gives each bare "%" the letter of its argument's type and formats.
// Never raises: when formatting fails the translated, lettered text is returned.
QString TranslateFmt(const QString& text, TFmtArgs args);

[[noreturn]] void RaiseError(const QString& text);
[[noreturn]] void RaiseErrorFmt(const QString& text, TFmtArgs args);

bool SameTranslatedText(const QString& a, const QString& b);

// A duration in days as a short text ("12 ч.", "1,5 мес.", "..." when out of range).
QString PeriodToText(double days);

} // namespace zx
