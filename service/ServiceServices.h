#pragma once

#include <functional>

class QWidget;

namespace zx {

class TInternalFrame;
class TfmCard;

// What other subsystems use of the machine service documents. They include
// this header and nothing else of service/.

// Registers the service document windows with the main window's installer
// registry; called once before the main window is made.
void InstallServiceSubsystem();

// The money page "ДС" of the service card is another unit's frame: until it
// registers its factory the page stays empty. An empty function clears.
using TDocServiceCashFrameFactory = std::function<TInternalFrame*(QWidget* parent)>;
void setDocServiceCashFrameFactory(TDocServiceCashFrameFactory factory);
const TDocServiceCashFrameFactory& docServiceCashFrameFactory();

// The options of the machine cost card's fill ("Заполнение списка торговых
// автоматов"): every machine or only the document firm's, and whether the
// machines' current cost is set. False when the user cancelled; the choice
// is kept for the next time.
struct TVmCostInfillChoice {
    bool all = true;
    bool setupCost = true;
};
bool execVmCostInfill(QWidget* parent, TVmCostInfillChoice& choice);

// The sales counter act card's actions, for the card's own subsystem to
// bind: "Добавить ТА..." (machines picked from a tree of points onto the
// page "Торговые автоматы"), "Установить счетчики..." (the lines of the page
// "Продажи" from the previous act and the last service documents) and
// "Установить договорные цены..." (one contract price per product).
void counterActAddMachines(TfmCard& card);
void counterActSetCounters(TfmCard& card);
void counterActSetContractPrices(TfmCard& card);

} // namespace zx
