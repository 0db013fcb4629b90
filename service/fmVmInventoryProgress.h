#pragma once

#include "core/data/JTable.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zx {

// "Заполнение документа 'Корректировка товарных остатков в ТА'": rebuilds a
// stock correction's lines from the goods register in six steps, with a
// gauge and "Отмена". The card's lines change only when every step went
// through; a cancelled or failed fill leaves them as they were.
class TfmVmInventoryProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfmVmInventoryProgress(QWidget* parent = nullptr);

    // Set by the opener before the window is shown.
    int docId = 0;
    QDateTime docDt;
    // Appended to "vm_id": " in (...)", " not in (...)" or " > 0".
    QString vmCondition;
    TJTable* lines = nullptr;

    QLabel* lbStep = nullptr;
    QLabel* lbOperation = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btCancel = nullptr;

    // Called as each step begins, after its texts are shown.
    std::function<void(int step)> OnStep;
    // Older receipts queried in the last run (at most one per machine).
    int olderQueries() const { return m_olderQueries; }

    // The fill itself; ends the window with OK or Cancel.
    void run();
    void btCancelClick() { m_cancel = true; }

    // The stock correction card's fill, as fleet/'s slot calls it.
    // True when it ran to its end.
    static bool fill(QWidget* parent, int docId, const QDateTime& docDt, const QString& vmCondition, TJTable& lines);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void step(int n, const QString& title);
    void checkCancel();

    bool m_cancel = false;
    bool m_started = false;
    int m_olderQueries = 0;
};

} // namespace zx
