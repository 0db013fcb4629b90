#pragma once

#include "framework/controls/WhereFilter.h"

#include "core/data/JTable.h"

#include <QFrame>

#include <functional>

class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLineEdit;

namespace zx {

class TButtonEdit;

// One condition of the filter editor's condition page: an operator and a
// value editor of the column's kind, or the chosen folder while a folder
// operator is chosen.
class TfrWhereCondition : public QFrame {
    Q_OBJECT
public:
    explicit TfrWhereCondition(QWidget* parent = nullptr);
    ~TfrWhereCondition() override;

    // The operators offered (first an empty one) and the value editor of the
    // kind. folderTable: the table whose folders the folder operators mean,
    // with the caption the chooser shows and whether it marks deleted rows.
    void setup(TFieldType type, const std::vector<int>& operators, const QString& folderTable = QString(),
               const QString& folderCaption = QString(), bool folderDeleted = false);
    void clear();

    // The frame's condition; condition 0 when no operator is chosen.
    TWhereItem item() const;
    // Raises for a stored number that does not read.
    void setItem(const TWhereItem& item, const QString& alias);

    int condition() const;
    void setCondition(int code);
    // The folder chosen for a folder operator.
    void setFolder(const QString& id, const QString& name);

    // Runs the folder chooser; tests replace it.
    using TFolderChooser = std::function<bool(TJTable* folder, const QString& table)>;
    static void setFolderChooser(TFolderChooser chooser);

    QComboBox* edCondition = nullptr;
    QDateTimeEdit* edDate = nullptr;
    QDoubleSpinBox* edNumber = nullptr;
    QLineEdit* edString = nullptr;
    TButtonEdit* edFolder = nullptr;
    TJTable tbFolder;

private:
    void showEditor();
    void folderButton(int n);
    QDateTime emptyDate() const;

    TFieldType m_type = TFieldType::String;
    QString m_folderTable;
    QString m_folderCaption;
    bool m_folderDeleted = false;
};

} // namespace zx
