#pragma once

#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "framework/base/FmInterface.h"
#include "framework/base/FormRights.h"
#include "framework/base/RecordCardCore.h"

#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;

namespace zx {

class TButtonEdit;
class TFmInterface;
class TJClient;

// The card of the picture dictionary (tbPicture): a name, a folder and one
// picture loaded from a file. Built from the form manager's pending open
// request, over a fixed selection of its own.
class TfmPictureCard : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmPictureCard";
    static void registerClass();

    explicit TfmPictureCard(QWidget* parent = nullptr);
    ~TfmPictureCard() override;

    // Reloads the record (a new one is appended for a key of 0 or less).
    void refreshCard();
    // Saves; with refresh the record is read anew afterwards.
    void apply(bool refresh);
    // Open lists of tbPicture re-read the record.
    void notifyRecordChanged();
    void updateRights();

    // "Загрузить из файла...": the picture and, when empty, the name from
    // the file; raises for a file over the size limit.
    void loadPictureFile(const QString& fileName);
    // The clear button of "Группа".
    void clearParent();
    // The choose button of "Группа".
    bool chooseParent();
    void deleteClick();
    void deleteRestoreClick(bool down);
    void refreshClick();
    // The close question; false keeps the card open.
    bool canClose();

    bool hasChanges() const;
    QString key() const { return m_card.key; }
    TFmInterface* fi() const { return m_card.fi; }

    // Asks the picture cache for a newer copy after a save; the
    // application's cache by default.
    std::function<void(int id, int version)> RefreshCachedPicture;
    // The file chooser of "Загрузить из файла...".
    std::function<QString()> ChoosePictureFile;

    QToolBar* toolBar = nullptr;
    QAction* mnRefresh = nullptr;
    QAction* mnNewElement = nullptr;
    QAction* mnApply = nullptr;
    QAction* mnDelete = nullptr;
    QAction* mnDeleteRestore = nullptr;
    QAction* mnLoadPicture = nullptr;
    QLabel* lbName = nullptr;
    QLineEdit* edName = nullptr;
    TButtonEdit* edParent = nullptr;
    QLabel* Image = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btApply = nullptr;
    TJTable table;
    TSelection selection;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildSelection();
    void showRecord();
    void showPicture();
    void editRecord();
    void setField(const QString& name, const TJValue& value);

    TRecordCardCore m_card{*this, table, selection};
    bool m_showing = false;
};

} // namespace zx
