#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

#include <memory>

namespace zx {

class TJClient;
class TKernelAPI;
class TfmCard;

// The register of machines and the machine card: what each machine is, where
// it stands, its terminal and SIM card, and its state as the server last saw
// it, read again on demand without a full reload of the card.
class TVMInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TVMInterfaces(QObject* owner, TJClient* connection);
    ~TVMInterfaces() override;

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
    void fiVMActionClick(TFmActionArgs& a);
    void fiVMCardActionClick(TFmActionArgs& a);
    // The point list's and card's actions on the machines of a point.
    void fiPointActionClick(TFmActionArgs& a);

    // The terminal's fields of the machine cleared on the server, after the
    // user agreed; the card then reads its state again.
    void unbindTerminal(TfmCard& card);
    void unbindVendista(TfmCard& card);

private:
    // The main window's kernel requests, else the installer's connection.
    TKernelAPI& kernel();
    void runCardCommand(TfmCard& card, const QString& caption);
    // Saves a new card (or, when asked, a changed one) after the user agrees;
    // false when he does not.
    static bool saveFirst(TfmCard& card, bool alsoWhenModified = false);

    TJClient* m_connection;
    std::unique_ptr<TKernelAPI> m_ownKernel;
};

} // namespace zx
