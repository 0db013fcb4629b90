#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TfmCard;
class TKernelAPI;

// The cash registers ("Кассовые модули"): the list of what the server knows
// of each register, red where its fiscal storage has something to say, and
// the register's card. The card edits where the register stands and how it
// is reached and talks to its fiscal data operator; saving sends what
// changed to the device first (kernel requests 1054, 1053, 1055, 1066).
// Its actions register the device with the tax service, close its fiscal
// storage's archive and reset a mock-up of one. Registers are made on the
// server when a fiscal server connects them, never here.
class TCashRegisterInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TCashRegisterInterfaces(QObject* owner);

    TFmInterface* fiCashRegister = nullptr;
    TFmInterface* fiCashRegisterCard = nullptr;

    static const QString& pageSettings();
    static const QString& pageRegistration();
    static const QString& pageOther();
    static const QString& actionRegister();
    static const QString& actionCloseArchive();
    static const QString& actionResetMockup();

    // The phase of the fiscal storage as a text, in the list and the card.
    static QString lifeStageExpression();
    // The bit set of a field as the texts of its bits: the work modes, the
    // taxation systems or the payment agent signs.
    static QString modeExpression();
    static QString taxationModeExpression();
    static QString paymentAgentExpression();
    // The fiscal storage models the card offers.
    static QStringList fnModels();

    static void fiCashRegisterFormCreate(TFmCreateArgs& a);
    static void fiCashRegisterCardFormCreate(TFmCreateArgs& a);
    static void fiCashRegisterGridDrawCell(TFmGridDrawArgs& a);
    static void fiCashRegisterCardBeforePost(TFmTableArgs& a);
    static void fiCashRegisterCardFieldChange(TFmFieldChangeArgs& a);
    static void fiCashRegisterCardCalcFields(TFmTableArgs& a);
    // Ports, intervals, document numbers and fiscal signs are shown as the
    // device has them, without group separators.
    static void fiCashRegisterCardAfterRefresh(TFmTableArgs& a);
    static void fiCashRegisterCardCardDrawValue(TFmCardDrawArgs& a);
    static void fiCashRegisterCardButtonColumnClick(TFmButtonColumnArgs& a);
    static void fiCashRegisterCardActionClick(TFmActionArgs& a);

    // The card's actions.
    static void registerCashRegister(TfmCard& card);
    static void closeFnArchive(TfmCard& card);
    static void resetFnMockup(TfmCard& card);

    // How long the card waits after a registration before it reads the
    // register again.
    static constexpr int kRegistrationReloadMs = 1500;
};

// The main window's kernel requests; raises when there is no main window.
TKernelAPI& FiscalKernel();

} // namespace zx
