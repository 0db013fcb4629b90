#pragma once

#include "logistics/plan/ServiceSheduleCells.h"

#include <QDialog>

class QCheckBox;
class QPushButton;
class QSpinBox;

namespace zx {

// "Параметры" of the service plan: which actions it shows, whether the
// points' schedules are drawn, and the delay after which a planned visit is
// late. It edits the workspace's options in place; the workspace reloads
// when they were applied.
class TfmServiceSheduleSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfmServiceSheduleSettings(TServiceSheduleOptions& options, QWidget* parent = nullptr);
    ~TfmServiceSheduleSettings() override;

    // The options into the controls; nothing modified or applied yet.
    void load();
    // Only a modified dialog writes the options.
    void apply();
    void btOkClick();

    bool modified() const { return m_modified; }
    bool applied() const { return m_applied; }

    QCheckBox* edSHOW_PLACING = nullptr;
    QCheckBox* edSHOW_REMOVAL = nullptr;
    QCheckBox* edSHOW_VM_SERVICE = nullptr;
    QCheckBox* edSHOW_SERVICE_REQ = nullptr;
    QSpinBox* edWAYBILL_CLOSING_DELAY = nullptr;
    QCheckBox* edSHOW_SHEDULE = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TServiceSheduleOptions& m_options;
    bool m_modified = false;
    bool m_applied = false;
    bool m_loading = false;
};

} // namespace zx
