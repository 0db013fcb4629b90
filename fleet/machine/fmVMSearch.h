#pragma once

#include "core/data/JTable.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QKeyEvent;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace zx {

class GridLayoutModel;
class GridView;
class TDelayMaskEdit;
class TJClient;

// Finds a machine by any part of its point's name, its own name, its
// location, its model or its serial number, or one of its latest service
// documents. The dialog only chooses: on OK the caller reads
// serviceDocumentId and, when that is 0, chosenVmId().
class TfmVMSearch : public QDialog {
    Q_OBJECT
public:
    // The list is the one the connection's user may see.
    explicit TfmVMSearch(TJClient* connection, QWidget* parent = nullptr);
    ~TfmVMSearch() override;

    // Whether a row with these values (point, name, location, model, serial
    // number) stays in the list for the typed text: the trimmed text is found
    // in one of them, whatever the letter case; an empty text keeps nothing.
    static bool rowMatches(const QString& typed, const QStringList& values);
    // The statement of the machine list for that user.
    static QString machinesSql(int userId, const QString& login);
    static QString servicesSql(int vmId);

    // The current machine's id; 0 when the list shows no row.
    int chosenVmId() const;

    // Handlers the dialog's controls run; public so that the caller's tests
    // can drive them as the user would.
    void Timer1Timer();
    void edSearchDelayChange();
    void btOkClick();
    void btCancelClick();
    // Fills pmServices and opens it under the button; false when there is
    // no machine to ask about.
    bool btServicesDrop();
    void serviceItemClick(int documentId);

    // 0 unless a service document was chosen from the drop-down.
    int serviceDocumentId = 0;

    TJTable table;
    TJTable tbServices;
    QLabel* lbHint = nullptr;
    TDelayMaskEdit* edSearch = nullptr;
    GridView* grid = nullptr;
    QPushButton* btServices = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QMenu* pmServices = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tableFilterRecord(TDataSet& dataSet, TDataSet::TFilterArgs& args);
    bool edSearchKeyDown(QKeyEvent* event);
    bool gridKeyDown(QKeyEvent* event);
    void watchGridPanes();

    TJClient* m_connection = nullptr;
    std::unique_ptr<GridLayoutModel> m_layout;
    bool m_shown = false;
};

} // namespace zx
