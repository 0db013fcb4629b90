#pragma once

#include "core/data/JTable.h"
#include "core/query/Selection.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace zx {

class TJClient;
class TfmSummary;

// "Сохранение сводного отчёта": name, category, description, the public
// flag, the roles and users a pivot is shared with and the user's own
// "Анализ" menu entry; on OK the report is posted with its shares in one
// request. A post the server refuses keeps the dialog with what was typed.
class TfmSummarySaveDialog : public QDialog {
    Q_OBJECT
public:
    TfmSummarySaveDialog(TJClient* client, QWidget* parent = nullptr);
    ~TfmSummarySaveDialog() override;

    // reportId: the window's report (0: never saved), -1: always a new one.
    void loadReport(TfmSummary& window, int reportId);
    void saveReport();

    // The category chooser; the list of categories by default. searchText:
    // what the user typed into the category edit.
    static std::function<void(TfmSummarySaveDialog& dialog, const QString& searchText)>& chooseCategory();
    // Whether a typed character opens the category chooser.
    static bool opensChooser(QChar c);

    void selectAll(bool roles, bool on);
    // The check of a role or user row, by id.
    void setChecked(bool roles, int id, bool on);
    bool isChecked(bool roles, int id) const;
    // The ids listed, in order.
    QList<int> listed(bool roles) const;

    TJTable table;
    TJTable tbRole;
    TJTable tbUser;
    TJTable tbR;
    TJTable tbU;
    TSelection sel;

    QLineEdit* edName = nullptr;
    QLineEdit* edCategory = nullptr;
    QToolButton* btCategory = nullptr;
    QPlainTextEdit* edDescr = nullptr;
    QCheckBox* chbPublic = nullptr;
    QCheckBox* chbMenu = nullptr;
    QTreeWidget* lvRoles = nullptr;
    QTreeWidget* lvUsers = nullptr;
    QPushButton* btOk = nullptr;

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildForm();
    void fillList(bool roles);
    void showRow();
    void takeRow();

    TJClient* m_client = nullptr;
    TfmSummary* m_window = nullptr;
    bool m_filling = false;
};

} // namespace zx
