#pragma once

#include "audit/formats/AuditFormatsServices.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;

namespace zx {

class TJClient;

// Where and under which names the server writes every audit it receives
// (server setting 1009), filtered by reason, firm, subdivision and point,
// and the unloading of a past period at once.
class TfmVMAuditUnloading : public QDialog {
    Q_OBJECT
public:
    explicit TfmVMAuditUnloading(TJClient* connection, QWidget* parent = nullptr);

    // Loads the lists and the setting into the controls; the timer calls it
    // and closes the dialog when it raises.
    void loadSettings();
    // Stores the setting when it was changed; raises, keeping the changes.
    void saveSettings();
    // "Выгрузить...": saves first, asks the period and has the server write
    // the period's files.
    void unloadFiles();
    // The tag menu's choice for the field: its selection is replaced.
    void insertTag(QLineEdit* field, const QString& tag);
    // The tags offered, caption and tag, an empty pair for a separator.
    static const QList<QPair<QString, QString>>& tags();

    bool modified() const { return m_modified; }
    // What the server got last, for the tests.
    const TAuditUnloadSetting& setting() const { return m_setting; }

    QCheckBox* chbUnload = nullptr;
    QLineEdit* edFolder = nullptr;
    QLineEdit* edFile = nullptr;
    QLineEdit* edEvaExt = nullptr;
    QCheckBox* chbCalcResettable = nullptr;
    // Reasons, firms, subdivisions, points.
    std::array<QCheckBox*, 4> chbFilters{};
    std::array<QListWidget*, 4> lists{};
    QMenu* pmTags = nullptr;
    QPushButton* btUnload = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QTimer* Timer1 = nullptr;

    // The manual unloading's period dialog, replaceable by tests; returns
    // false when the user cancels.
    std::function<bool(QDateTime& start, QDateTime& end)> askPeriod;

public:
    // Asks "Сохранить изменения?" when there are unsaved changes.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* tagField(QLineEdit* edit);
    void filterToggled(int list);
    bool askCloseQuestion();
    void setModified() { m_modified = true; }

    TJClient* m_connection = nullptr;
    TAuditUnloadSetting m_setting;
    bool m_modified = false;
    bool m_loading = false;
    bool m_closing = false;
};

} // namespace zx
