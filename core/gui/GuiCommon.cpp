/*
 * Helpers shared by forms for colours, fonts, grid texts, the main window and number editors.
 * Fonts are saved as tab-separated text, whose field order the writing and reading functions must
 * keep in step. The grid texts live in one shared object, filled by a setter and read through a
 * const reference. The menu bar and help lookups both start from the main window and do nothing
 * when there is none.
 */
#include "core/gui/GuiCommon.h"

#include "core/text/Format.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translate.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QStringList>

#include <algorithm>

namespace zx {

QColor DarkenColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    // Blue and alpha stay as they are, so the result leans towards blue: white (255, 255, 255)
    // becomes (240, 240, 255). Red and green stop at 0.
    return QColor(std::max(rgb.red() - 15, 0), std::max(rgb.green() - 15, 0), rgb.blue(), rgb.alpha());
}

QString FontToStr(const QFont& font, int color)
{
    QString styles;
    if (font.bold())
        styles += u'b';
    if (font.italic())
        styles += u'i';
    if (font.underline())
        styles += u'u';
    if (font.strikeOut())
        styles += u's';
    // Arial, 10 points, bold italic, colour 255 gives the fields "Arial", "10", "255" and "bi". A
    // font sized in pixels has a point size of -1, which StrToFont() ignores.
    return font.family() + u'\t' + QString::number(font.pointSize()) + u'\t' + QString::number(color) + u'\t'
        + styles;
}

void StrToFont(const QString& text, QFont& font, int& color)
{
    const QStringList fields = text.split(u'\t');
    // value() gives an empty string for a missing field, so a short text does not fail; without
    // the styles field all four styles are switched off.
    const int size = StrToInt(fields.value(1));
    const int newColor = StrToInt(fields.value(2));
    const QString styles = fields.value(3);
    font.setFamily(fields.value(0));
    if (size > 0)
        font.setPointSize(size);
    color = newColor;
    font.setBold(styles.contains(u'b'));
    font.setItalic(styles.contains(u'i'));
    font.setUnderline(styles.contains(u'u'));
    font.setStrikeOut(styles.contains(u's'));
}

namespace {

TGridBuiltInTexts& gridTexts()
{
    static TGridBuiltInTexts texts;
    return texts;
}

} // namespace

const TGridBuiltInTexts& GridBuiltInTexts() { return gridTexts(); }

void SetBuiltInGridTexts()
{
    // Translated at the moment of the call, so this has to run again after a language switch for
    // the grid texts to follow.
    TGridBuiltInTexts& t = gridTexts();
    t.groupPanelHint = Translate(QStringLiteral("Перетащите заголовок колонки для группировки по этой колонке"));
    t.deleteRecordQuestion = Translate(QStringLiteral("Удалить запись?"));
    t.deleteRecordCaption = ApplicationTitle();
    t.customizeBandsCaption = Translate(QStringLiteral("Группы"));
    t.customizeColumnsCaption = Translate(QStringLiteral("Колонки"));
    t.dateClearButton = Translate(QStringLiteral("Очистить"));
    t.dateTodayButton = Translate(QStringLiteral("Сегодня"));
}

} // namespace zx

namespace zx {

QMainWindow* MainWindow()
{
    QMainWindow* first = nullptr;
    // A window named "fmMain" wins wherever it stands in the list; otherwise the first main window
    // found is used, or null if there is none.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* mw = qobject_cast<QMainWindow*>(w);
        if (!mw)
            continue;
        if (mw->objectName() == QLatin1String("fmMain"))
            return mw;
        if (!first)
            first = mw;
    }
    return first;
}

QMenuBar* GetMainBarManager()
{
    QMainWindow* mw = MainWindow();
    // menuBar() would create a bar on a window that has none; only an existing
    // one counts.
    return mw ? mw->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void ShowFormHelp(const QWidget* form)
{
    QMainWindow* mw = MainWindow();
    if (!mw || !form)
        return;
    // The form's object name serves as the help topic, so renaming a form changes the topic asked
    // for.
    if (auto* router = mw->findChild<THelpRouter*>())
        router->showTopic(form->objectName());
}

void CleanNumericEditText(QLineEdit* editor, TFieldType kind)
{
    if (!editor)
        return;
    // Field types not named here leave the editor's text untouched.
    switch (kind) {
    case TFieldType::Float:
    case TFieldType::Currency:
        editor->setText(CleanFloatText(editor->text()));
        break;
    case TFieldType::Integer:
    case TFieldType::Word:
    case TFieldType::Smallint:
    case TFieldType::Largeint:
        editor->setText(CleanIntText(editor->text()));
        break;
    default:
        break;
    }
}

} // namespace zx
