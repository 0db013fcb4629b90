#pragma once

#include <QColor>
#include <QFont>
#include <QString>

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

} // namespace zx
