#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJClient;
class TKernelAPI;
class TfmCard;

// Correction receipts ("Чеки коррекции"): settlements made without a
// receipt, filled by hand or from an incoming payment order. Saving a new one
// prints it on one of the firm's registers (request 1071) and stores what
// the register answered; the stored receipt is read-only. A receipt printed
// but not stored (its save failed) keeps its fiscal data: a retry stores it
// without printing again, and closing the card asks before dropping it.
class TCorrectionCheckInterfaces : public QObject {
    Q_OBJECT
public:
    // kernel: the main window's when null.
    TCorrectionCheckInterfaces(QObject* owner, TJClient* connection, TKernelAPI* kernel = nullptr);

    TFmInterface* fiCorrectionCheck = nullptr;
    TFmInterface* fiCorrectionCheckCard = nullptr;

    static QString baseDocName(); // "Платёжное поручение входящее"
    // Seconds the server is given to answer 1071; no answer in time asks
    // whether to send it again.
    int timeoutSec = 30;

    void fiCorrectionCheckFormCreate(TFmCreateArgs& a);
    void fiCorrectionCheckCardFormCreate(TFmCreateArgs& a);
    void fiCorrectionCheckCardFieldChange(TFmFieldChangeArgs& a);
    void fiCorrectionCheckCardBeforePost(TFmTableArgs& a);
    static void fiCorrectionCheckCardAfterRefresh(TFmTableArgs& a);
    static void fiCorrectionCheckCardFormClose(TFmCloseArgs& a);
    // "Создать кассовый чек коррекции" of an incoming payment order's card.
    void bankIncomeCorrectionClick(TFmActionArgs& a);

private:
    TJClient* client() const;
    TKernelAPI& kernel() const;
    int tableId(const QString& table) const;
    void fillFromBankIncome(TfmCard& card, int orderId);

    TJClient* m_connection;
    TKernelAPI* m_kernel;
};

} // namespace zx
