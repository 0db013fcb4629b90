#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>

#include <functional>

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace zx {

// Where a dialog keeps the inputs it remembers per user: the form manager's
// values of the dialog's form class by default, a stand-in in the tests.
struct TDialogSettings {
    std::function<QVariant(const QString& key, const QVariant& def)> read;
    std::function<void(const QString& key, const QVariant& value)> write;

    // The first form manager's values of formClass; without a manager
    // nothing is read or kept.
    static TDialogSettings ofFormClass(const QString& formClass);
};

// "Заполнение списка товаров": the options of the server's forecast of the
// goods an operator is to take for one issue. It only shows and remembers
// them; the issue card reads the controls after OK and asks the server.
class TfmOperatorGoodsDialog : public QDialog {
    Q_OBJECT
public:
    // settings: where the five inputs are kept (the form manager's by
    // default); each control takes its stored value or its default now.
    explicit TfmOperatorGoodsDialog(QWidget* parent = nullptr, TDialogSettings settings = {});
    ~TfmOperatorGoodsDialog() override;

    static QString formClass() { return QStringLiteral("TfmOperatorGoodsDialog"); }

    QSpinBox* edInterval = nullptr;
    QSpinBox* edPercent = nullptr;
    QCheckBox* chbAllNomenclatures = nullptr;
    QCheckBox* chbDefineKeepingTime = nullptr;
    QSpinBox* edKeepingTimeShift = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // Stores the five inputs and closes with OK.
    void btOkClick();

protected:
    void done(int result) override;

private:
    void unregister();

    TDialogSettings m_settings;
    bool m_registered = false;
};

} // namespace zx
