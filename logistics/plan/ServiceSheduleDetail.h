#pragma once

#include "core/data/JTable.h"
#include "core/services/LogTable.h"
#include "logistics/plan/ServiceShedulePages.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QItemSelectionModel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QDateTime;
class QTimer;
class QWidget;
class QToolButton;

namespace zx {

class GridLayoutModel;
class GridView;
class TFmInterface;
class TLogTablePanel;
class TfmServiceShedule;

// The pages under the service plan: the subdivision and the point of the
// focused row, the point's machines, the documents of the focused day and
// the log of a task started from the plan. Lives as long as its plan.
class TServiceSheduleDetail : public QObject {
    Q_OBJECT
public:
    TServiceSheduleDetail(TfmServiceShedule& form, TFmInterface* fi);
    ~TServiceSheduleDetail() override;

    // ---- Data
    TJTable tbDoc; // in memory: the documents of m_docPoint on m_docDay
    TLogTable tbLog;

    // ---- Controls
    QLineEdit* edCoordinator1 = nullptr;
    QLineEdit* edCoordinator2 = nullptr;
    QLineEdit* edSubdivision = nullptr;
    QLineEdit* edFirm = nullptr;
    QToolButton* btCoordinator1 = nullptr;
    QToolButton* btCoordinator2 = nullptr;
    QToolButton* btSubdivisionCard = nullptr;
    QToolButton* btFirm = nullptr;
    QPlainTextEdit* edAddress = nullptr;
    QLineEdit* edTimetable = nullptr;
    QLineEdit* edPhones = nullptr;
    QLineEdit* edContactPerson = nullptr;
    QLineEdit* edOperators1 = nullptr;
    QLineEdit* edOperators2 = nullptr;
    GridView* grDoc = nullptr;
    GridView* grVM = nullptr;
    GridView* grLog = nullptr;
    TLogTablePanel* logPanel = nullptr;
    QMenu* pmStep = nullptr;
    QTimer* tmDoc = nullptr;

    // ---- Operations
    void selectDetailPage();
    // After every build of the plan grid: the task menu, the started
    // task's finish, the document timer and the pages.
    void gridBuilt();
    void buildDocList();
    void runStepItemClick(int taskId);
    void openDoc();
    void openVm();
    void openPlanCard(const QModelIndex& index);
    void openLogRecord();
    void storeSettings();

    // The point and day of the document list; 0 while it is closed.
    int docPoint() const { return m_docPoint; }
    int docDay() const { return m_docDay; }
    // The started task: id 0 before any.
    int startedTaskId() const { return m_taskId; }
    qint64 taskFinishedMs() const { return m_taskFinishedMs; }
    // The look of a cell of the log grid as it is drawn.
    TStepLogCellLook logCellLook(int row, bool selected) const;

    // The start of a task (tests put their own in place).
    using TRunStep = std::function<bool(int taskId, const QString& name, bool async, const QString& typeName)>;
    static TRunStep& runStepHook();
    // The viewer of one log line (tests look at what it was given).
    using TShowLogRecord = std::function<void(QWidget* parent, const QString& stepName, int type,
                                              const QDateTime& dt, const QString& descr)>;
    static TShowLogRecord& showLogRecordHook();
    // The clock of the log's stay in front, in milliseconds (tests step it).
    static std::function<qint64()>& clockMs();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSubdivisionPage();
    void buildPointPage();
    void buildDocPage();
    void buildVmPage();
    void buildLogPage();
    void buildTaskMenu();
    void bindSelection();
    void currentCellChanged(const QModelIndex& current, const QModelIndex& previous);
    void followCursor();
    void showPlanRow();
    void fitLogColumns();
    // The plan's focused row: its `id` (0 for none or a group row), and the
    // day of the focused column (0 for other columns).
    int currentPointId() const;
    bool currentIsGroupRow() const;
    int focusedDay() const;
    qint64 planValue(const char* field) const;
    void openCard(const QString& fiName, qint64 id);

    TfmServiceShedule& m_form;
    TFmInterface* m_fi;
    std::unique_ptr<GridLayoutModel> m_docLayout;
    std::unique_ptr<GridLayoutModel> m_vmLayout;
    std::unique_ptr<GridLayoutModel> m_logLayout;
    QPointer<QItemSelectionModel> m_selection;
    int m_docPoint = 0;
    int m_docDay = 0;
    int m_vmPoint = 0;
    int m_taskId = 0;
    QString m_taskName;
    qint64 m_taskStartedMs = 0;
    qint64 m_taskFinishedMs = 0;
    // The data version of the task list when the task was started: a list
    // loaded before the start still shows it idle.
    QString m_taskStepVersion;
    int m_logDateWidth = 136;
};

} // namespace zx
