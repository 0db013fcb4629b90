#pragma once

#include "core/text/XmlElement.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace zx {

class TJTable;
class TSelection;

// "Дополнительные поля": the user's calculated columns of a list, a register
// balance or a pivot, edited on a private copy of the caller's document. The
// caller's element changes only when the whole copy passed the server's
// check, so a list never loads a field its statement cannot carry.
class TfmUserField : public QDialog {
    Q_OBJECT
public:
    // Raises "Grid dataset's selection is not defined." when the table has
    // no selection.
    TfmUserField(TXmlElement& elem, TJTable* table, QWidget* parent = nullptr);
    ~TfmUserField() override;

    // The editor on the caller's element; true exactly when the element,
    // saved to text, changed. The focused column's field is not used.
    static bool execute(TXmlElement& elem, TJTable* table, const QString& fieldName);
    // How execute runs the modal dialog; tests drive it instead.
    static std::function<int(TfmUserField&)>& execDialog();
    // Makes both list forms' "Дополнительные поля" open this editor.
    static void install();
    static void uninstall();

    // ---- Naming, without a dialog.
    // N of "user_field_"N; false when the part after the prefix is no integer.
    static bool nameNumber(const QString& name, int& number);
    // base, else base + " 1", " 2"...: the first that none of the captions
    // equals without regard to case.
    static QString freeCaption(const QStringList& captions, const QString& base);
    // The caption a bracketed path suggests ("[Клиент -> ИНН]" gives ИНН);
    // empty when the text is no bracketed path.
    static QString automaticCaption(const QString& expression);

    // ---- State.
    const TXmlElement& document() const { return m_doc; }
    int counter() const { return m_counter; }
    bool bands() const;
    // The focused field's element; null without one.
    TXmlElement* focusedField();
    QTreeWidgetItem* nodeOfField(int index) const;
    void focusField(int index);

    // ---- Handlers.
    void btAddClick();
    void btDeleteClick();
    void SpeedButton3Click();
    void btColumnClick();
    void btSQLCheckClick();
    void btSQLCopyClick();
    void btSQLPasteClick();
    void edColumnExit();
    void btOkClick();
    void btCancelClick();
    // The "Поле..." drop-down as it stands (for tests and the button).
    QMenu* fieldMenu() const { return m_fieldMenu; }
    // Inserts a reference at the caret, replacing the selection.
    void insertReference(const QString& text);

    // Store the focused node's edits, check the uniqueness of full names and
    // the whole document on the server, then copy it to the caller's element;
    // raises on failure, leaving the caller's element as it was.
    void save();
    // The check of one field (index) or of all (-1) on a scratch selection.
    void check(int index);

    QTreeWidget* TreeView = nullptr;
    QLabel* lbBand = nullptr;
    QComboBox* edBand = nullptr;
    QLabel* lbColumn = nullptr;
    QLineEdit* edColumn = nullptr;
    QToolButton* btColumn = nullptr;
    QTabWidget* pcField = nullptr;
    QWidget* tsExpression = nullptr;
    QWidget* tsFunction = nullptr;
    QPlainTextEdit* edSQL = nullptr;
    QPushButton* btSQLCopy = nullptr;
    QPushButton* btSQLPaste = nullptr;
    QPushButton* btSQLField = nullptr;
    QPushButton* btSQLCheck = nullptr;
    QToolButton* btAdd = nullptr;
    QToolButton* btDelete = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // FormClose: asks "Сохранить изменения?" when the copy differs; false
    // keeps the dialog open.
    bool formClose();

protected:
    void done(int result) override;

private:
    void buildForm();
    void fillTree();
    void buildFieldMenu();
    void treeChangeNode(QTreeWidgetItem* previous, QTreeWidgetItem* current);
    void showNode(QTreeWidgetItem* node);
    void storeEdits(QTreeWidgetItem* node);
    void applyEdits(QTreeWidgetItem* node);
    void refreshGroupList();
    int fieldIndexOf(const QTreeWidgetItem* node) const;
    QString fullName(const TXmlElement& field) const;
    QTreeWidgetItem* addNode(int index);
    void layoutEdits();
    bool eventFilter(QObject* watched, QEvent* event) override;

    TXmlElement& m_elem;
    TJTable* m_table;
    TSelection* m_selection = nullptr;
    TXmlElement m_doc;
    // One id per field of m_doc, in document order: what a node carries, so
    // that nodes survive the document's vector moving.
    std::vector<int> m_ids;
    int m_nextId = 1;
    int m_counter = 0;
    bool m_closing = false;
    QMenu* m_fieldMenu = nullptr;
    QWidget* pnField = nullptr;
    QWidget* pnLeft = nullptr;
};

} // namespace zx
