#pragma once

#include "mainwindow/ParamsDialog.h"

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QToolButton;

namespace zx {

// A goods folder chosen for the mobile application: the chosen edit with a
// clear button beside its chooser.
struct TFolderEdit : TChosenEdit {
    QToolButton* clearButton = nullptr;
};

// "Параметры мобильных приложений": the goods folders the operators'
// application sorts goods by and how it merges service forms.
class TfmMobileSettings : public TParamsDialog {
    Q_OBJECT
public:
    static const std::vector<int>& constNumbers();

    explicit TfmMobileSettings(TJTransport& connection, QWidget* parent = nullptr);

    void chooseFolder(TFolderEdit& target);
    void clearFolder(TFolderEdit& target);

    TFolderEdit edFiller;
    TFolderEdit edSnack;
    TFolderEdit edDrink;
    QCheckBox* edUseOperatorFormAuthor = nullptr;
    QCheckBox* edAttachTuning = nullptr;
    QCheckBox* edAttachCollection = nullptr;
    QCheckBox* edSnackKeepingTime = nullptr;

protected:
    void load() override;
    void save() override;
    bool hasHelp() const override { return false; }

private:
    void addFolderEdit(QGridLayout* grid, int row, const QString& caption, const char* name, TFolderEdit& target);
};

} // namespace zx
