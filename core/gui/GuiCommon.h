#pragma once

#include "core/wire/FieldType.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

class QLineEdit;
class QMainWindow;
class QMenuBar;

namespace zx {

// Red and green lowered by 15 (not below 0), blue kept: the shading of cells
// that grid drawing handlers use.
QColor DarkenColor(const QColor& color);

// Font texts of the stored settings: name, point size, colour and styles
// ("b", "i", "u", "s") separated by TABs. The colour is the stored colour
// number (negative for system colours), which a QFont does not carry.
QString FontToStr(const QFont& font, int color);
// ConvertError when the size or the colour is not an integer.
void StrToFont(const QString& text, QFont& font, int& color);

// Texts the grid kit shows by itself, in the current language.
struct TGridBuiltInTexts {
    QString groupPanelHint;
    QString deleteRecordQuestion;
    QString deleteRecordCaption;
    QString customizeBandsCaption;
    QString customizeColumnsCaption;
    QString dateClearButton;
    QString dateTodayButton;
};

const TGridBuiltInTexts& GridBuiltInTexts();
void SetBuiltInGridTexts();

// ---- The main window's shared components, found from anywhere ----------------

// The main window: the application's QMainWindow named "fmMain", else its first
// top-level QMainWindow; nullptr before it exists.
QMainWindow* MainWindow();

// The main window's menu and tool bar owner; nullptr when there is no main window
// or it has no menu bar yet.
QMenuBar* GetMainBarManager();

// Context help: the main window may hold one help router; forms ask it for the
// topic named after their object name.
class THelpRouter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void showTopic(const QString& topic) = 0;
};

// Shows the help topic of the form; nothing when the main window has no router.
void ShowFormHelp(const QWidget* form);

// Edit-validation of numeric cells and rows: the editor's text is cleaned as a
// floating-point number for float and currency fields and as an integer for the
// integer kinds; other kinds and a null editor are left alone.
void CleanNumericEditText(QLineEdit* editor, TFieldType kind);

} // namespace zx
