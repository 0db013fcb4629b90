#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TfmCard;

// The fiscal servers ("Фискальные серверы"): the service programs at the
// business that hold the cash registers' connections. Their records come
// from the server side; the card shows the registers attached to a server
// and searches its ports for new ones (kernel request 1052): the user picks
// those to connect (TfmDetectedCashRegisters), the server is told to add
// them (1053) and the page is read again until they show up.
class TCashServerInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TCashServerInterfaces(QObject* owner);

    TFmInterface* fiCashServer = nullptr;
    TFmInterface* fiCashServerCard = nullptr;

    static const QString& pageRegisters();
    static const QString& pageNote();
    static const QString& actionSearch();

    // After the server was told to connect, the page is read again this
    // often, so far apart, until its count of registers changes.
    static constexpr int kPolls = 20;
    static constexpr int kPollMs = 250;

    static void fiCashServerFormCreate(TFmCreateArgs& a);
    static void fiCashServerCardFormCreate(TFmCreateArgs& a);
    static void fiCashServerCardMenuEdit(TFmMenuArgs& a);
    static void fiCashServerCardActionClick(TFmActionArgs& a);

    // "Автоматический поиск ККТ".
    static void searchCashRegisters(TfmCard& card);
    // Whether the card is still waiting for the registers to show up.
    static bool polling(const TfmCard& card);
};

} // namespace zx
