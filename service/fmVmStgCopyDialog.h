#pragma once

#include <QDialog>

class QCheckBox;

namespace zx {

// "Копирование настроек": the parts of a service document's settings to copy
// into the machine's later service documents.
class TfmVmStgCopyDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmVmStgCopyDialog(QWidget* parent = nullptr);

    QCheckBox* chbNomenclature = nullptr;
    QCheckBox* chbFiller = nullptr;
    QCheckBox* chbReceipt = nullptr;
    QCheckBox* chbPrice = nullptr;
    QCheckBox* chbTokenPrice = nullptr;

    void btOkClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace zx
