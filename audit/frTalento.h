#pragma once

#include "audit/formats/AuditFormatsServices.h"
#include "framework/forms/InternalFrame.h"

#include <QByteArray>
#include <QDateTime>

#include <functional>
#include <vector>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace zx {

class TKernelAPI;
class TfmTalentoReceipt;

// The machine card's page "Talento": the coffee machine's state, its
// settings and its twenty drink recipes side by side, each read only when
// the user asks and written back with the machine's reply compared.
class TfrTalento : public TInternalFrame {
    Q_OBJECT
public:
    // The kernel and the terminal of the card's machine, asked on every request.
    using TKernelSource = std::function<TKernelAPI&()>;
    using TTerminalSource = std::function<int()>;
    // How a drink is edited; the receipt dialog, modal, unless a test says otherwise.
    using TDrinkEditor = std::function<void(TfmTalentoReceipt& dialog)>;

    TfrTalento(QWidget* parent, TKernelSource kernel, TTerminalSource terminal);
    ~TfrTalento() override;

    void prepare() override;
    void saveSettings() override {}
    void refreshClick() override {}
    void beforeRefresh() override {}
    void afterRefresh() override {}
    void pageActivated() override {}
    void beforeSave() override {}
    // Unsaved settings, then unsaved recipes, ask to be saved; Cancel raises Abort.
    void beforeClose() override;

    void refreshState();
    void refreshSettings();
    void writeSettings();
    void refreshRecipes();
    void writeRecipes();
    // Drink n (1-20): recipes are read first when none were.
    void editDrink(int drink);

    // The settings as the rows make them; raises for a time that does not exist.
    TTalentoSettings rowSettings() const;
    bool settingsChanged() const;
    bool recipesChanged() const;
    const QByteArray& recipes() const { return m_recipes; }
    const QByteArray& recipesRead() const { return m_recipesRead; }

    // The rows of the panels by caption, as the user reads them.
    QString stateValue(const QString& caption) const;
    QString settingText(int row) const;
    // Sets a settings row as the user would: a list entry by its text, a time or date by its text.
    void setSettingText(int row, const QString& text);
    QString drinkText(int drink) const;
    // The age caption of the state panel.
    void updateStateCaption();

    QGroupBox* gbState = nullptr;
    QGroupBox* gbSettings = nullptr;
    QGroupBox* gbRecipes = nullptr;
    QPushButton* btStateRefresh = nullptr;
    QPushButton* btSettingsRefresh = nullptr;
    QPushButton* btSettingsSave = nullptr;
    QPushButton* btRecipesRefresh = nullptr;
    QPushButton* btRecipesSave = nullptr;
    QTreeWidget* trState = nullptr;
    QTreeWidget* trSettings = nullptr;
    QPlainTextEdit* edHint = nullptr;
    QTreeWidget* trRecipes = nullptr;
    QTimer* tmStateAge = nullptr;
    TDrinkEditor drinkEditor;
    // Where the age caption counts from; tests move it.
    QDateTime stateTime;

private:
    void fillSettings(const QByteArray& block);
    void fillRecipes();
    void wasteTypeChanged();
    void snapWasteCount();
    void settingsRowChanged(QTreeWidgetItem* current);
    int terminal() const;

    TKernelSource m_kernel;
    TTerminalSource m_terminal;
    bool m_settingsRead = false;
    QByteArray m_settingsLast;
    QByteArray m_kept;
    bool m_fahrenheit = false;
    std::vector<QWidget*> m_settingEditors;
    std::vector<QTreeWidgetItem*> m_settingRows;
    bool m_recipesReadOnce = false;
    QByteArray m_recipesRead;
    QByteArray m_recipes;
};

} // namespace zx
