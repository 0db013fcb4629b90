#pragma once

#include "core/data/DataSet.h"

#include <QDialog>
#include <QString>

#include <array>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace zx {

// The operators of a point (prefix "operator1") or their deputies
// ("operator2"): the employee of any day and an exception per week day,
// edited in a copy of the point's sixteen fields and written back into the
// point record on OK (or on Yes to the close question); the card saves them
// with the point.
class TfmOperators : public QDialog {
    Q_OBJECT
public:
    explicit TfmOperators(QWidget* parent = nullptr);

    // The name field of editor index: prefix + "_employee" for 0, prefix +
    // "_" + n + "_employee" for week day n; its id field adds "_id".
    QString nameField(int index) const;
    QString idField(int index) const { return nameField(index) + QStringLiteral("_id"); }

    // Copies the sixteen fields of the current row of point; the dialog is
    // unchanged then.
    void setRecord(TDataSet* point, const QString& prefix);

    // The main editor and ed1 ... ed7, read-only; per editor its buttons
    // choose (0), open the employee's card (1) and clear (2).
    std::array<QLineEdit*, 8> ed{};
    std::array<std::array<QToolButton*, 3>, 8> bt{};
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    TDataSet values;
    bool changed() const { return m_changed; }

    void edButtonClick(int index, int button);
    // Writes the changed fields back into the point record, put into edit
    // state when browsing. A record without a row gets nothing: this dialog
    // never makes a point.
    void saveValues();

public slots:
    void accept() override;
    // Cancel, Esc and the close box: a changed dialog asks first.
    void reject() override;

private:
    void editValues();
    void showValues();

    TDataSet* m_point = nullptr;
    QString m_prefix;
    bool m_changed = false;
};

// Shows the dialog modally for the current row of point under caption.
void EditPointOperators(TDataSet& point, const QString& prefix, const QString& caption);

} // namespace zx
