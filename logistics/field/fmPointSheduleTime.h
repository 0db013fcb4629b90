#pragma once

#include "core/data/DataSet.h"

#include <QDialog>
#include <QString>

#include <array>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace zx {

// "Время обслуживания торговой точки": the usual arrival time of the
// operator and an exception per week day, edited in a copy of the point's
// eight time fields and written back into the point record on OK (or on Yes
// to the close question); the card saves them with the point.
class TfmPointSheduleTime : public QDialog {
    Q_OBJECT
public:
    explicit TfmPointSheduleTime(QWidget* parent = nullptr);

    // shedule_time, shedule_time_1 (Monday) ... shedule_time_7 (Sunday).
    static QString fieldName(int index);

    // Copies the eight fields of the current row of point; the dialog is
    // unchanged then.
    void setRecord(TDataSet* point);
    // The editors and their clear buttons in the order of fieldName.
    std::array<QLineEdit*, 8> ed{};
    std::array<QToolButton*, 8> btClear{};
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    // The copy the editors edit.
    TDataSet values;
    bool changed() const { return m_changed; }

    // An editor's text changed: into the copy, and the dialog is changed.
    void edChange(int index);
    // Leaving an editor: the text made a time (see ValidateSheduleTime).
    void edValidate(int index);
    // The editor's clear button: no time for that day.
    void edButtonClick(int index);
    // Writes the changed fields back into the point record, put into edit
    // state when browsing. A record without a row gets nothing: this dialog
    // never makes a point.
    void saveValues();

public slots:
    void accept() override;
    // Cancel, Esc and the close box: a changed dialog asks first.
    void reject() override;

private:
    void setField(int index, const QString& text);
    void showField(int index);

    TDataSet* m_point = nullptr;
    bool m_changed = false;
    bool m_loading = false;
};

// Shows the dialog modally over parent for the current row of point.
void EditPointSheduleTime(TDataSet& point, QWidget* parent);

} // namespace zx
