#pragma once

#include "analysis/reports/UserReportFile.h"
#include "core/data/JTable.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QPlainTextEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zx {

class TJClient;
class TfmUserReportDialogImport;

// "Выбор отчёта": the saved reports the user may see, grouped by category
// and type, searchable by name; from here he opens one, pins it into his
// "Анализ" menu, deletes his own, and sends reports between installations
// as ".var" files.
class TfmUserReportDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kFormName = "TfmUserReportDialog";

    explicit TfmUserReportDialog(TJClient* client, QWidget* parent = nullptr);
    ~TfmUserReportDialog() override;

    // The chooser as the main window runs it: the chosen report's id, 0 on
    // Cancel or when the list could not be loaded (the error then shown).
    static int choose(TJClient* client, QWidget* parent);

    // The file dialogs; tests answer them. save: the export's file, proposed
    // name given; else the file to import. Empty: cancelled.
    static std::function<QString(QWidget* parent, bool save, const QString& proposed)>& chooseFile();
    // Shows the import dialog; true when it inserted the report.
    static std::function<bool(TfmUserReportDialogImport& dialog)>& runImportDialog();

    // Reads the list again (raises on failure), keeping the focused report.
    void loadList();
    void setGroupByCategory(bool on);
    void setGroupByType(bool on);
    void setOnlyMine(bool on);
    // The search text as typed; the list shows only names holding it.
    void setSearchText(const QString& text);
    // What leaving the search box does with the text.
    void commitSearch();
    QStringList searchHistory() const { return m_history; }

    // The focused report, 0 on a group row or none.
    int currentId() const;
    bool setCurrentId(int id);
    // The reports shown, in the grid's order (hidden by collapsed groups too).
    QList<int> listedIds() const;
    // The group rows from the top: their texts, nested ones after a "/".
    QStringList groupPaths() const;

    void toggleMenu(int id);
    void deleteReport();
    void exportReport();
    void importReport();

    // The statement the list is read with.
    QString listSql() const;

    TJTable table;
    QTreeWidget* grid = nullptr;
    QPlainTextEdit* edDescr = nullptr;
    QComboBox* edSearch = nullptr;
    QToolButton* btGroupCategory = nullptr;
    QToolButton* btGroupType = nullptr;
    QToolButton* btOnlyMine = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void buildForm();
    void rebuild();
    void showDescr();
    // The focused row's id, or "Выберите отчёт." on a group row; 0 with none.
    int chosenId() const;
    int columnOf(const QString& field) const;
    QTreeWidgetItem* itemOf(int id) const;

    TJClient* m_client = nullptr;
    QString m_search;
    QStringList m_history;
    bool m_filling = false;
    bool m_loadedOnce = false;
    bool m_stored = false;
};

} // namespace zx
