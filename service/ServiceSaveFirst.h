#pragma once

#include <QString>

namespace zx {

class TfmCard;

// Before an action that needs the document on the server: the pending edit
// of the card is ended, and when anything is unsaved the user is asked
// (OK/Cancel) with the text and the card is saved and reloaded. False when
// the user cancelled; a refused save raises.
bool serviceSaveFirst(TfmCard& card, const QString& question);

} // namespace zx
