#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace zx {

// "Установка счетчиков продаж": what the counter act's lines get (the old
// counters, the new ones, the contract prices) and of which service kinds
// the new counters are taken. OK only with at least one box ticked.
class TfmDocCounterTypeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmDocCounterTypeDialog(QWidget* parent = nullptr);

    QCheckBox* edOld = nullptr;
    QCheckBox* edNew = nullptr;
    QCheckBox* edPrice = nullptr;
    QComboBox* edType = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // The service kinds chosen, as the fill takes them; set by OK.
    const QString& filterText() const { return m_filter; }

    void accept() override;

private:
    void updateType();
    QString m_filter;
};

} // namespace zx
