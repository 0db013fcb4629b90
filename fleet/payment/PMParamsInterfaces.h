#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TCover;
class TfmCard;
class TJClient;

// Named sets of payment-module parameters: their list, their card (which can
// copy a terminal's parameters), and the terminal card's two commands that
// load a template into the terminal and make a template of it.
class TPMParamsInterfaces : public QObject {
    Q_OBJECT
public:
    TPMParamsInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiPMParams = nullptr;
    TFmInterface* fiPMParamsCard = nullptr;

    void fiPMParamsFormCreate(TFmCreateArgs& a);
    void fiPMParamsCardFormCreate(TFmCreateArgs& a);
    void fiPMParamsCardAfterRefresh(TFmTableArgs& a);
    void fiPMParamsCardButtonColumnClick(TFmButtonColumnArgs& a);
    void fiPMParamsCardFieldChange(TFmFieldChangeArgs& a);
    void fiPMParamsCardCalcFields(TFmTableArgs& a);

private:
    TJClient* m_connection;
};

// The terminal card's payment-module columns, posted but the descriptions:
// the machine the module serves (pm_vm), the cash register and every
// parameter, each packed value followed by its description field.
void addTerminalPmParamColumns(TCover& c);

// The terminal card's "Загрузить параметры из шаблона...": ends the editing
// in the card's inspectors, then the template loader for the card's record
// and the machine its payment module serves.
void loadPmParamsFromTemplate(TfmCard& terminalCard);

// The terminal card's "Создать шаблон параметров...": a card with changes is
// saved first, after the question (Cancel or a refused save ends it); then a
// new template card copying the terminal. Raises what the save raises.
void createPmParamsTemplate(TfmCard& terminalCard);

} // namespace zx
