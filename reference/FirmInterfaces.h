#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJTransport;

// The own firms: requisites, VAT defaults, accounts, subdivisions and the
// credentials of outside services.
class TFirmInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner.
    TFirmInterfaces(QObject* owner, TJTransport* connection);

    TFmInterface* fiFirm = nullptr;
    TFmInterface* fiFirmCard = nullptr;

    // The dialog that obtains the token of the fiscal receipts' QR codes
    // (the button of the card's row vendista_token). The sales subsystem
    // registers it under this name with the availability service and handles
    // the button through fiFirmCard's OnButtonColumnClick; until then the
    // button is greyed.
    static constexpr char kVendistaTokenDialog[] = "TfmVendistaToken";

    // The pages of the card.
    static const QString& pageRequisites();
    static const QString& pageAccounts();
    static const QString& pageSubdivisions();
    static const QString& pageOther();

    void fiFirmFormCreate(TFmCreateArgs& a);
    void fiFirmCardFormCreate(TFmCreateArgs& a);
    // A new account or subdivision of this firm, once the firm is saved.
    void fiFirmCardMenuInsert(TFmMenuArgs& a);
    // The chosen account or subdivision on its own card.
    void fiFirmCardMenuEdit(TFmMenuArgs& a);

private:
    TJTransport* m_connection;
};

} // namespace zx
