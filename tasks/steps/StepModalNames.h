#pragma once

#include <QString>

class QObject;

namespace zx {

class TFmInterface;
class TJClient;

// The entity interface a "modal" or "sqllist" parameter names: the owner's
// object name, "." and the interface's ("dmSync.fiStep"), or the interface
// alone for one of the main window. Raises "Can not find container "…"."
// and "Can not find fmInterface "…".".
TFmInterface* FindStepInterface(const QString& spec);
// The owner the container name stands for: the main window ("fmMain"), the
// synchronisation data module ("dmSync") or another top-level window of that
// object name; null when none is there.
QObject* FindStepContainer(const QString& name);

// The names of the records whose ids a "modal" or "sqllist" value holds, one
// per line in the ids' order, each read from nameField of the interface's
// list as its form-created handler sets it up (no form). Only whole-number ids
// are asked for; any other entry, and an id without a record, reads
// "<Элемент не найден>". Empty ids ask nothing. The list's rights are not
// checked: the names come with a parameter the user may already see.
QString StepModalNames(TJClient& client, const QString& spec, const QString& ids, const QString& nameField);

} // namespace zx
