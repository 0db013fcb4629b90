#pragma once

#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/services/StepFormats.h"
#include "framework/base/InternalForm.h"
#include "framework/base/RecordCardCore.h"
#include "tasks/steps/StepCardRows.h"

#include <QString>

#include <array>
#include <functional>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zx {

class TFmInterface;
class TJClient;
class TfmStepCardParam;
struct TAppServerInfo;

// A server task (tbStep): its name and group, the values or expressions of
// its type's parameters, its timetable, its retries after an error, the
// tasks that follow it and its description.
class TfmStepCard : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmStepCard";
    static void registerClass();

    explicit TfmStepCard(QWidget* parent = nullptr);
    ~TfmStepCard() override;

    void updateRights() override;
    void recordChanged(const QString&, const QString&) override {}

    // Reads the record and rebuilds the rows and the timetable's controls.
    void refreshCard();
    // The rows from the type's metadata and the task's stored values.
    void updateParams();
    // Writes both texts and posts the record; reload reads it again.
    void apply(bool reload);
    // Open task lists and monitors re-read the task.
    void notifyLists();

    // The timetable's controls, and the text they make.
    void loadTimetable(const QString& xml);
    QString timetableText() const;

    // The row's parameter editor; true when OK changed the row.
    bool editParam(int index);
    // The row's text recomputed and the card marked changed, as every post
    // of a row does.
    void postRow(int index);
    void setHidden(int index, bool hidden);
    // The pickers of the timetable page.
    void editMonthDays();
    void editTimes();
    // The choosers of the header and of the follow-up tasks.
    void chooseGroup();
    void chooseStep(bool onSuccess);
    void openStep(bool onSuccess);
    void newElementClick();
    // "Создать элемент" of the card and of the task list: the type chosen,
    // a new card of it opened (modal when from has no parent window).
    static void openNew(QWidget* from, TJClient& client, TFmInterface* card);

    bool hasChanges() const;
    bool changed() const { return m_changed; }
    QString key() const { return m_card.key; }
    int currentRow() const;
    void setCurrentRow(int index);

    // Whether this server refuses saving tasks and working out expressions
    // (several customers without the extended mode); tests answer it.
    std::function<bool()> EditingRefused;

    std::vector<TStepCardRow> rows;
    std::vector<TStepParam> metadata;

    QToolBar* toolBar = nullptr;
    QAction* mnRefresh = nullptr;
    QAction* mnNewElement = nullptr;
    QAction* mnApply = nullptr;
    QAction* mnDelete = nullptr;
    QAction* mnDeleteRestore = nullptr;
    QLineEdit* edName = nullptr;
    QLineEdit* edGroup = nullptr;
    QToolButton* btGroup = nullptr;
    QTabWidget* pageControl = nullptr;
    QTreeWidget* grid = nullptr;

    QCheckBox* chStartup = nullptr;
    QRadioButton* rbNoDays = nullptr;
    QRadioButton* rbDayInterval = nullptr;
    QRadioButton* rbWeek = nullptr;
    QRadioButton* rbMonth = nullptr;
    QSpinBox* edDay = nullptr;
    std::array<QCheckBox*, 7> chWeek{};
    QLineEdit* edMonth = nullptr;
    QToolButton* btMonth = nullptr;
    QRadioButton* rbTime = nullptr;
    QRadioButton* rbInterval = nullptr;
    QLineEdit* edTime = nullptr;
    QToolButton* btTime = nullptr;
    QDoubleSpinBox* edPeriod = nullptr;
    QLineEdit* edBegin = nullptr;
    QLineEdit* edEnd = nullptr;
    QLineEdit* edStartDate = nullptr;
    QLineEdit* edEndDate = nullptr;

    QSpinBox* edRepeatCount = nullptr;
    QSpinBox* edErrorPause = nullptr;
    QLineEdit* edSuccessStep = nullptr;
    QToolButton* btSuccessStep = nullptr;
    QToolButton* btSuccessOpen = nullptr;
    QLineEdit* edErrorStep = nullptr;
    QToolButton* btErrorStep = nullptr;
    QToolButton* btErrorOpen = nullptr;
    QPlainTextEdit* edDescr = nullptr;

    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btApply = nullptr;
    TJTable table;
    TSelection selection;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildSelection();
    void buildPages();
    void buildGrid();
    void showRows();
    void updateEnabled();
    void loadRecordControls();
    void setField(const char* name, const TJValue& value);
    void setChanged() { if (!m_loading) m_changed = true; }
    bool editingRefused() const;
    bool chooseTypeFirst();
    QString fieldText(const char* name) const;

    TRecordCardCore m_card{*this, table, selection};
    bool m_changed = false;
    bool m_loading = false;
    QButtonGroup* m_days = nullptr;
    QButtonGroup* m_times = nullptr;
    bool m_typeAsked = false;
};

} // namespace zx
