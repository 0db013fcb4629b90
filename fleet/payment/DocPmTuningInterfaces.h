#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

class TfmCard;

// The documents that tell a machine's payment module which product sits in
// which cell at which prices. A new one is filled from the machine's last
// service document; the server hands the latest posted one to the machine's
// terminal and notes when the module took it.
class TDocPmTuningInterfaces : public QObject {
    Q_OBJECT
public:
    explicit TDocPmTuningInterfaces(QObject* owner);

    TFmInterface* fiDocPmTuning = nullptr;
    TFmInterface* fiDocPmTuningCard = nullptr;

    static const QString& pageGoods();

    static void fiDocPmTuningFormCreate(TFmCreateArgs& a);
    static void fiDocPmTuningCardFormCreate(TFmCreateArgs& a);
    static void fiDocPmTuningCardAfterRefresh(TFmTableArgs& a);
    static void fiDocPmTuningCardBeforePost(TFmTableArgs& a);
    static void fiDocPmTuningCardAfterPost(TFmTableArgs& a);
    static void fiDocPmTuningCardFieldChange(TFmFieldChangeArgs& a);

    // The card's lines filled anew from the machine's last service document
    // and its latest posted tuning; the firm follows the machine.
    static void fillFromMachine(TfmCard& card, int vmId);
};

} // namespace zx
