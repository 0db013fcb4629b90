#pragma once

#include <QDialog>

class QAction;
class QPushButton;
class QTableView;
class QToolBar;

namespace zx {

class DataSetModel;
class TDataSet;

// The payment documents of a salary or rent line: the user looks them over
// and may ask for the current one's card (the dialog then closes with OK).
class TfmPayments : public QDialog {
    Q_OBJECT
public:
    explicit TfmPayments(QWidget* parent = nullptr);
    ~TfmPayments() override;

    // The opener's dataset, with the fields docNo, docDt, isActual, kind,
    // note, amount and currency; it must outlive the dialog.
    void setDataSet(TDataSet* payments);
    // The stored column layout; a layout that cannot be read is reported and
    // the columns stay as they are.
    void restoreLayout(const QByteArray& state);
    QByteArray layoutState() const;

    QToolBar* toolBar = nullptr;
    QAction* mnRefresh = nullptr;
    QAction* mnShowCard = nullptr;
    QAction* mnFitColumn = nullptr;
    QAction* mnFitColumns = nullptr;
    QTableView* grid = nullptr;
    DataSetModel* model = nullptr;
    QPushButton* btClose = nullptr;

protected:
    void done(int result) override;

private:
    void refresh();
    bool m_restored = false;
};

} // namespace zx
