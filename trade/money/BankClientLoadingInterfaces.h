#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>

namespace zx {

// "Загрузка выписки банка": the workspace that turns a bank statement into
// payment orders, opened by its menu item with the key "0", so one window of
// it is open at a time.
class TBankClientLoadingInterfaces : public QObject {
    Q_OBJECT
public:
    // Registers the form class with the form manager.
    explicit TBankClientLoadingInterfaces(QObject* owner);

    TFmInterface* fiBankClientLoading = nullptr;
};

} // namespace zx
