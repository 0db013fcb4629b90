#pragma once

#include "core/data/JTable.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QListWidget;
class QPushButton;
class QSpinBox;
class QWidget;

namespace zx {

class TfmPointServicePriority;

// "Настройки" of the service priority: the history window, the horizon and
// the ingredient and snack filters with their lists, written back into the
// workspace on OK (or on "Да" when the changed dialog is closed).
class TfmPointServicePrioritySettings : public QDialog {
    Q_OBJECT
public:
    TfmPointServicePrioritySettings(TfmPointServicePriority* workspace, QWidget* parent = nullptr);
    ~TfmPointServicePrioritySettings() override;

    // The workspace's values into the controls and both lists in one batch.
    void load();
    void btOkClick();
    void addContainerType();
    void addSnack();
    void removeContainerType();
    void removeSnack();

    bool changed() const { return m_changed; }
    bool saved() const { return m_saved; }
    // The listed ids, joined by "," in list order.
    static QString listIds(const QListWidget* list);

    // Seam for tests: the choice from the types or the goods; true with a
    // record chosen.
    std::function<bool(const QString& fiName, int& id, QString& name)> ChooseValue;

    QWidget* pnLeft = nullptr;
    QWidget* pnRight = nullptr;
    QWidget* pnBottom = nullptr;
    QSpinBox* edSaleRateInterval = nullptr;
    QSpinBox* edMaxCalculatedDelay = nullptr;
    QComboBox* edContainerTypeFilterType = nullptr;
    QListWidget* grContainerType = nullptr;
    QPushButton* btContainerTypeAdd = nullptr;
    QPushButton* btContainerTypeDelete = nullptr;
    QComboBox* edSnackFilterType = nullptr;
    QListWidget* grSnack = nullptr;
    QPushButton* btSnackAdd = nullptr;
    QPushButton* btSnackDelete = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    TJTable tbContainerType;
    TJTable tbSnack;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void writeBack();
    void filterChosen(QComboBox* filter, QListWidget* list, QPushButton* add, QPushButton* remove);
    void add(QListWidget* list, const QString& fiName);
    void remove(QListWidget* list);

    TfmPointServicePriority* m_workspace = nullptr;
    bool m_changed = false;
    bool m_saved = false;
    bool m_loaded = false;
    bool m_registered = false;
};

} // namespace zx
