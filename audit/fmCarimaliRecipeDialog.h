#pragma once

#include "audit/formats/AuditFormatsServices.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace zx {

// The drink recipes of a Carimali machine, one per cell: each cell's drink
// and price and its ingredients, one tab each. The drink and the price go
// into the cell's sales line of the machine's last service document, so
// that its sales are valued with them; everything reaches the server in one
// post on OK.
class TfmCarimaliRecipeDialog : public QDialog {
    Q_OBJECT
public:
    TfmCarimaliRecipeDialog(TJTransport* connection, int vmId, QWidget* parent = nullptr);
    ~TfmCarimaliRecipeDialog() override;

    // The machine, its recipes and its last document's sales lines in one
    // batch; raises the server's error.
    void load();
    // The recipe of the list's current row, or an empty right panel.
    void showRecipe();
    void showTab(int tab);
    // The shown tab into its row when anything was changed.
    void writeTab();
    // The radio buttons "1", "2", "3".
    void setIngredientCount(int count);
    // A choice in the goods list (an id below 1 is none), and the third
    // button's clearing.
    void setDrink(int nomenclatureId, const QString& name);
    void chooseDrink();
    void clearDrink();
    void setPrice(const QString& text);
    // Moves to a row of the list, writing the shown tab first.
    void selectRecipe(int row);
    // A "Тип" change is written 10 ms after it; tests take it at once.
    void applyTypeChange();
    // Sends every change in one post; raises the server's error, the
    // changes staying.
    void send();
    void okClick();
    void reject() override;

    // The value of a row of the shown tab by caption; "Тип" included.
    QString propertyText(const QString& caption) const;
    void setPropertyText(const QString& caption, const QString& text);
    bool propertyShown(const QString& caption) const;
    int tabCount() const;
    int currentTab() const { return m_tab; }
    bool hasUnsentChanges() const { return m_unsent || m_tabChanged; }

    // The goods chooser; tests answer it.
    std::function<bool(int& id, QString& name)> chooseNomenclature;

    TSelection sel;
    TJTable vm;
    TJTable recipes;
    TJTable sales;

    QTreeWidget* lvRecipes = nullptr;
    QWidget* pnRecipe = nullptr;
    QLineEdit* edDrink = nullptr;
    QPushButton* btChoose = nullptr;
    QPushButton* btOpenGoods = nullptr;
    QPushButton* btClear = nullptr;
    QRadioButton* rbCount[3] = {nullptr, nullptr, nullptr};
    QLineEdit* edPrice = nullptr;
    QTabBar* tcIngredients = nullptr;
    QTreeWidget* trProps = nullptr;
    QComboBox* cbType = nullptr;
    QPlainTextEdit* edHint = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QTimer* tmLoad = nullptr;
    QTimer* tmType = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct TPropRow {
        int type = 0;
        const TCarimaliField* field = nullptr;
        QTreeWidgetItem* item = nullptr;
        QWidget* editor = nullptr;
    };
    void fillList();
    void postRecipeRow();
    void setTabs(int count);
    bool recipeShown() const;
    QByteArray currentRecipe() const;
    const TPropRow* findRow(const QString& caption) const;

    TJTransport* m_connection = nullptr;
    int m_vmId = 0;
    std::vector<TPropRow> m_rows;
    QTreeWidgetItem* m_typeItem = nullptr;
    int m_tab = 0;
    int m_shownType = 5;
    bool m_shown = false;
    bool m_tabChanged = false;
    bool m_unsent = false;
    bool m_filling = false;
};

} // namespace zx
