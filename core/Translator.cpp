/*
 * Hands each text back unchanged and defines the shared translator pointer, initially null.
 */
#include "core/Translator.h"

namespace zx {

TTranslator* globalTranslator = nullptr;

TTranslator::TTranslator() = default;
TTranslator::~TTranslator() = default;

QString TTranslator::translate(const QString& text) const { return text; }

} // namespace zx
