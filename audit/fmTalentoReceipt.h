#pragma once

#include "audit/formats/AuditFormatsServices.h"

#include <QByteArray>
#include <QDialog>

#include <vector>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zx {

// One drink record of a Talento machine: the fields its type uses, each with
// its range in the hint box. Nothing reaches the machine from here: the
// caller takes record back when accepted is set.
class TfmTalentoReceipt : public QDialog {
    Q_OBJECT
public:
    explicit TfmTalentoReceipt(QWidget* parent = nullptr);

    // Shows the record: the type list from byte 6 and every editor from its
    // bytes. A type the list does not know selects nothing and is kept.
    void setRecord(const QByteArray& bytes);

    // The record as the editors make it; raises the conversion error of a
    // field that holds no whole number.
    QByteArray rebuild() const;
    // The fields with step 5 put on the nearest multiple of 5.
    void snapSteps();
    // Whether the field's row is shown for the chosen type.
    bool fieldShown(TTalentoDrinkField field) const;
    QWidget* editor(TTalentoDrinkField field) const { return m_editors[size_t(field)]; }
    QTreeWidgetItem* row(TTalentoDrinkField field) const { return m_rows[size_t(field)]; }
    void setFieldText(TTalentoDrinkField field, const QString& text);
    QString fieldText(TTalentoDrinkField field) const;

    void okClick();
    // "Отмена" and the close box: an unchanged record closes at once, a
    // changed one asks "Сохранить изменения?".
    void reject() override;

    QByteArray record;
    QByteArray shownRecord;
    bool accepted = false;

    QComboBox* cbType = nullptr;
    QTreeWidget* trFields = nullptr;
    QPlainTextEdit* edHint = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void typeChanged();
    void rowChanged(QTreeWidgetItem* current);

    std::vector<QWidget*> m_editors;
    std::vector<QTreeWidgetItem*> m_rows;
};

} // namespace zx
