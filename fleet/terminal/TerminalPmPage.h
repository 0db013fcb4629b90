#pragma once

#include <QString>
#include <QVariant>

namespace zx {

class TField;
class TfmCard;
class TfrCard;

// The terminal card's page of its payment module: every parameter of the
// module, the machine the module serves, and the rules that go with them.

// The page's caption.
const QString& terminalPmPageCaption();

// Builds the page on the card's own record, with its two commands.
TfrCard* addTerminalPmPage(TfmCard& card);
TfrCard* terminalPmPage(const TfmCard& card);

// After every refresh: the rows that depend on others, and the button that
// chooses among the terminal's own machines, shown only when the machines
// page is loaded and holds one.
void applyTerminalPmRules(TfmCard& card);
// A field of the record changed: automatic change rules "change right after
// the sale" at once; the wait mode and its amount wait for the next refresh.
void terminalPmFieldChanged(TfmCard& card, const TField& field);

// Whether the extra button of "Торговый автомат" shows, and its index among
// the row's buttons.
bool terminalPmVmChoiceShown(const TfmCard& card);
int terminalPmVmChoiceButton(const TfmCard& card);

// Binding the module to a machine for the first time (the server holds no
// machine for it) offers the template loading; a rebinding does not.
bool pmBindingOffersTemplate(const QVariant& newVmId, const QVariant& storedVmId);
// The card's machine chooser closed having changed the binding.
void terminalPmBindingChanged(TfmCard& card);
// The extra button: a choice among the machines attached to this terminal.
// An id below 1 unbinds the module.
void chooseTerminalPmVm(TfmCard& card);

// The question asked when the machine is served by another terminal.
QString pmBindingQuestion(int otherTerminal, const QString& vmName);
// Before the card is saved: a machine another terminal's module serves is
// taken from it only after the question; Cancel raises Abort and the card
// keeps its changes. A failing query raises and nothing is saved.
void checkTerminalPmBinding(TfmCard& card);

} // namespace zx
