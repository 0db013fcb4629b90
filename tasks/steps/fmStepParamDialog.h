#pragma once

#include "core/services/StepFormats.h"

#include <QDialog>
#include <QDomElement>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zx {

class TJClient;

// "Запуск задачи": one row per parameter the task asks, under the
// parameters' groups, filled with what the task holds (expressions worked
// out by the server); OK writes the rows into the task's values (document
// A), which go with the start.
class TfmStepParamDialog : public QDialog {
    Q_OBJECT
public:
    struct TRow {
        int paramIndex = 0;
        TStepParam param;
        QTreeWidgetItem* item = nullptr;
        QWidget* editor = nullptr;
        QString text;   // the current value as stored
        int id = 0;     // "modal": the chosen record
        QStringList ids, names; // "sqllist"
        bool clicked = false;   // "checkbox": the user changed it
    };

    // aRoot: the root of A, changed on OK. b: the server's list (kind 41).
    TfmStepParamDialog(TJClient& client, QDomElement aRoot, std::vector<TStepParam> b, const QString& caption,
                       QWidget* parent = nullptr);
    ~TfmStepParamDialog() override;

    // The rows, as the dialog makes them when it opens.
    void buildRows();
    // OK: the rows into A; false (after the message) while a required
    // parameter has no value.
    bool applyRows();
    // What a row gives back, as StepStartStoredValue takes it.
    QString rowText(const TRow& row) const;
    // The shown text of a row's editor.
    QString shownText(const TRow& row) const;
    void setShownText(TRow& row, const QString& text);
    void chooseModal(TRow& row);
    void editSqlList(TRow& row);
    TRow* findRow(const QString& name);

    std::vector<TRow> rows;
    QTreeWidget* tree = nullptr;
    QWidget* pnDescr = nullptr;
    QLabel* lbDescr = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;
    QLocale locale;

    static std::function<int(TfmStepParamDialog&)>& execDialog();

private:
    void showDescription();
    QTreeWidgetItem* categoryItem(const QString& group);
    QWidget* makeEditor(TRow& row);

    TJClient& m_client;
    QDomElement m_root;
    std::vector<TStepParam> m_b;
};

} // namespace zx
