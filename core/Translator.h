#pragma once

#include <QString>

namespace zx {

// Interface texts are Russian; other languages come from language files.
// (Stub: the full translator is being written; the API below is fixed.)
class TTranslator {
public:
    TTranslator();
    ~TTranslator();

    // The translation of one text in the current language; unchanged while no
    // language is loaded.
    QString translate(const QString& text) const;
};

// The process's one translator; nullptr before start-up and after shut-down.
extern TTranslator* globalTranslator;

} // namespace zx
