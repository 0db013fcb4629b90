#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TJClient;
class TfmCard;

// The register of machines and the machine card: what each machine is, where
// it stands, its terminal and SIM card, and its state as the server last saw
// it, read again on demand without a full reload of the card.
class TVMInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TVMInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiVM = nullptr;
    TFmInterface* fiVMCard = nullptr;

    static const QString& pageOther();
    // The name the card gives its state row.
    static const QString& rowVmStatus();

    void fiVMFormCreate(TFmCreateArgs& a);
    // Powered-off machines in red, machines with an error on light red.
    void fiVMGridDrawCell(TFmGridDrawArgs& a);

    void fiVMCardFormCreate(TFmCreateArgs& a);
    void fiVMCardAfterInsert(TFmTableArgs& a);
    void fiVMCardAfterRefresh(TFmTableArgs& a);
    void fiVMCardCalcFields(TFmTableArgs& a);
    void fiVMCardCardDrawValue(TFmCardDrawArgs& a);
    void fiVMCardButtonColumnClick(TFmButtonColumnArgs& a);
    void fiVMCardFieldChange(TFmFieldChangeArgs& a);

    // The terminal's fields of the machine cleared on the server, after the
    // user agreed; the card then reads its state again.
    void unbindTerminal(TfmCard& card);
    void unbindVendista(TfmCard& card);

private:
    TJClient* m_connection;
};

} // namespace zx
