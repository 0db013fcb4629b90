#pragma once

#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "fleet/settings/VMTimetableXml.h"
#include "framework/base/FormRights.h"
#include "framework/base/InternalForm.h"
#include "framework/base/RecordCardCore.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolBar;

namespace zx {

class GridLayoutModel;
class GridView;
class TFmInterface;
class TJClient;

// A machine settings profile (tbVMSettings): the audit programs terminals
// run on EVA-DTS and Saeco machines and when, the downtime, snack and
// temperature criteria, the micro-market screens, and the machines that use
// it. A workspace of its own that behaves towards the framework as a card.
class TfmVMSettingsCard : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmVMSettingsCard";
    static void registerClass();

    explicit TfmVMSettingsCard(QWidget* parent = nullptr);
    ~TfmVMSettingsCard() override;

    void refreshCard();
    void loadControls(const QString& timetable);
    QString getTimetableXml();
    // Validates and saves; nothing reaches the server before every check passed.
    void apply(bool reload);
    void refreshOpenLists();
    void updateRights() override;
    void recordChanged(const QString&, const QString&) override {}

    bool hasChanges() const;
    bool changed() const { return m_changed; }
    QString key() const { return m_card.key; }
    QStringList wallpaperFiles() const { return m_wallpapers; }
    // The window length of the downtime recording, in minutes; 0 for a whole day.
    static int recordingWindowMinutes(const QString& begin, const QString& end);

    void refreshClick();
    void deleteClick();
    void deleteRestoreClick(bool down);
    void addRow(bool saeco);
    void editRow(bool saeco);
    void deleteRow(bool saeco);
    void openMachine();
    bool canClose();

    // The timetable dialog as the lists open it; tests answer it.
    std::function<bool(class TfmAuditTime&)> ExecAuditTime;
    // The wallpaper files dialog over the card's list; true when it changed it.
    std::function<bool(QStringList&)> EditWallpapers;

    QToolBar* toolBar = nullptr;
    QAction* mnRefresh = nullptr;
    QAction* mnNewElement = nullptr;
    QAction* mnApply = nullptr;
    QAction* mnDelete = nullptr;
    QAction* mnDeleteRestore = nullptr;
    QLineEdit* edName = nullptr;
    QCheckBox* edIsDefault = nullptr;
    QTabWidget* pageControl = nullptr;

    QSpinBox* ed_eva_check_period = nullptr;
    QComboBox* ed_eva_startup_prg = nullptr;
    QComboBox* ed_eva_button_prg = nullptr;
    QTableWidget* tbEva = nullptr;
    QAction* mnEvaAdd = nullptr;
    QAction* mnEvaEdit = nullptr;
    QAction* mnEvaDelete = nullptr;
    QSpinBox* ed_saeco_check_period = nullptr;
    QComboBox* ed_saeco_startup_prg = nullptr;
    QComboBox* ed_saeco_button_prg = nullptr;
    QTableWidget* tbSaeco = nullptr;
    QAction* mnSaecoAdd = nullptr;
    QAction* mnSaecoEdit = nullptr;
    QAction* mnSaecoDelete = nullptr;

    QLineEdit* edNswBegin = nullptr;
    QLineEdit* edNswEnd = nullptr;
    QLineEdit* edMM_service_password = nullptr;
    QLineEdit* edMM_support_phone = nullptr;
    QLabel* edMM_wallpaper_files = nullptr;
    GridView* gridVM = nullptr;
    QAction* mnVMEdit = nullptr;
    QAction* mnVMGroupPanel = nullptr;
    QAction* mnVMExpand = nullptr;
    QAction* mnVMCollapse = nullptr;
    QAction* mnVMColWidth = nullptr;
    QAction* mnVMColsWidth = nullptr;
    QAction* mnVMCustomize = nullptr;
    QAction* mnVMShowAllColumns = nullptr;
    TJTable tbVM;

    // The check boxes and spin boxes by their names (edUseSnackPercent,
    // edSnackPercent, chbNSW, edNswDelay...).
    QCheckBox* check(const QString& name) const;
    QSpinBox* spin(const QString& name) const;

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
    void updateEnabled();
    void setChanged() { if (!m_loading) m_changed = true; }
    void editRecord();
    void setField(const char* name, const TJValue& value);
    void loadSaecoPrograms();
    void loadMachines();
    void fillList(QTableWidget* list, const QList<TVMTimetableRow>& rows);
    QList<TVMTimetableRow> listRows(QTableWidget* list) const;
    void checkRecordingWindow(QLineEdit* edit);
    void focusOn(const char* page, QWidget* w);

    TRecordCardCore m_card{*this, table, selection};
    bool m_changed = false;
    bool m_loading = false;
    QStringList m_wallpapers;
    QStringList m_saecoPrograms;
    TVMTimetableXml m_xml;
    std::unique_ptr<GridLayoutModel> m_vmLayout;
    QPointer<QWidget> m_vmChooser;
};

} // namespace zx
