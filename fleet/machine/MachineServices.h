#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace zx {

class TJTransport;
class TReport;
class TfmCard;
struct TFmCreateArgs;

// What the rest of fleet/ and the subsystems above it use of the machine
// windows; other subsystems reach it through fleet/FleetServices.h.

// The machine whose acquiring contracts the contracts list shows next.
int& acquiringContractVmId();

// Reads the live state of the machine an open machine card shows (error,
// connection, SIM balance, software) into the card without making it
// modified; into the edited record, as changes, while the user edits it.
// Raises the server's error; the card is left as it was then.
void refreshVmCardState(TfmCard& card);

// Merges the card's machine with another record of the same machine the user
// chooses; the card then shows the machine that remains.
void mergeVm(TfmCard& card);

// Returns the money of an electronic payment to its payer: the dialog shows
// the payer's WMID and purse and the amount, which the user may change
// within what is left of the payment (most: the amount less its refunds,
// above zero); OK asks once more and sends the refund. True when the refund
// was sent. A refused amount or the server's error keeps the dialog open.
bool returnWebMoney(const QString& wmid, const QString& purse, double amount, const QString& txnId, double most,
                    QWidget* parent = nullptr);

// The tabs of the machine card come from one ordered table: each subsystem
// page joins with its place (the detail pages 10-70, "Прочее" 80, the
// tuning page 90, the Talento frame 100), so no tab is ever empty.
using TVMCardPageBuilder = std::function<void(TFmCreateArgs& args)>;
void registerVMCardPage(int order, const QString& caption, TVMCardPageBuilder builder);
void unregisterVMCardPage(const QString& caption);

// The explanation of a machine's EVA-DTS event codes (TfmEvaDtsError), shown
// by the machine card's status button: the audit windows set it when they
// are installed, which makes the button live. An empty function greys it.
using TEvaDtsErrorDialog =
    std::function<void(TJTransport* connection, const QString& codes, int vmModelId, QWidget* parent)>;
void setEvaDtsErrorDialog(TEvaDtsErrorDialog dialog);
const TEvaDtsErrorDialog& evaDtsErrorDialog();

// The Carimali recipe dialog (TfmCarimaliRecipeDialog) behind the machine
// card's action "Рецептура напитков Carimali": the audit windows set it when
// they are installed; until then the action says it is not built.
using TCarimaliRecipeDialog =
    std::function<void(TJTransport* connection, int vmId, const QString& vmName, QWidget* parent)>;
void setCarimaliRecipeDialog(TCarimaliRecipeDialog dialog);
const TCarimaliRecipeDialog& carimaliRecipeDialog();

// The paper form an operator fills in at a machine (frVMCard_VmService,
// "Бланк обслуживания ТА"): it reads the machine given by the report
// variable ID and prints DOC_DATE, OPERATOR and WAYBILL_PACKET, which a
// waybill's document packet sets.
std::shared_ptr<TReport> vmServiceFormReport();

} // namespace zx
