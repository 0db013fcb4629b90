#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

class QAction;
class QToolBar;

namespace zx {

// Commands take their pictures from the desktop's icon theme by the standard
// freedesktop names, so the program ships no pictures of its own for them.
// Each command is known by its object name, the same in every form
// ("mnRefresh", "btNewElement", "mnApply"...).

// The icon names tried for a command, in order; empty for an unknown command.
QStringList CommandIconNames(const QString& command);
// The first of those the theme has; a null icon when it has none.
QIcon CommandIcon(const QString& command);
// Commands whose caption stays beside the picture: drop-down menus and
// state buttons the user reads ("Действия", "Файлы", "Проведен").
bool ShowsCommandText(const QString& command);

// Gives an action its picture (unless it has one) and its caption as tooltip
// (unless it has one).
void DecorateCommand(QAction* action);
// Every command of a bar: pictures, tooltips, and the caption beside the
// picture only for the commands that show it. Call it once the bar is built.
void DecorateCommandBar(QToolBar* bar);

// Makes the theme lookup work on any display: where the platform names no
// theme (offscreen, a bare X server) or only the base theme, the icon theme
// the program depends on takes over, and the XDG data folders are searched.
// Idempotent; the lookups above call it themselves.
void SetUpIconTheme();

} // namespace zx
