#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QListWidget;

namespace zx {

class TTableStructure;

// A field the change history viewer can show, by its caption.
struct THistoryChoosableField {
    QString name;
    QString caption;
    bool operator==(const THistoryChoosableField&) const = default;
};

// "Отображаемые поля": ticks the fields of a table whose old and new values
// the change history viewer shows side by side.
class TfmHistoryTableFields : public QDialog {
    Q_OBJECT
public:
    // Takes the placement the form manager stored and stores it again when
    // it closes.
    explicit TfmHistoryTableFields(QWidget* parent = nullptr);
    ~TfmHistoryTableFields() override;
    void done(int result) override;

    // The fields offered, in schema order: keys, service fields, fields a
    // user cannot read as text (binary blobs) and fields without a caption
    // are left out, and of documents also their posting fields.
    static QList<THistoryChoosableField> choosableFields(const TTableStructure& table);

    // Lists the table's fields, those named in checked ticked.
    void setFields(const TTableStructure& table, const QStringList& checked);
    // The ticked names, in the order the table has its fields.
    QStringList checkedFields() const;
    void setAll(bool checked);

    QListWidget* list() const { return m_list; }

private:
    void storePlacement();

    QListWidget* m_list = nullptr;
    QList<THistoryChoosableField> m_fields;
    bool m_registered = false;
};

} // namespace zx
