#pragma once

#include "framework/grid/ColumnEditor.h"
#include "framework/grid/EditorDelegate.h"

#include <QHash>

#include <memory>

namespace zx {

class GridView;

// A delegate of the editor's kind, set up from what the column builders
// recorded: check values, F8, buttons, the chooser's second button.
TEditorDelegate* CreateColumnDelegate(const TColumnEditor& editor, QObject* parent = nullptr);

// Gives every column of the view's layout that is bound to a field or names
// an editor kind the delegate of its kind, on every pane. The delegates share
// the form's editing veto. Returns them by model column; columns the model
// does not show get none.
QHash<int, TEditorDelegate*> InstallColumnEditors(GridView& view,
                                                  std::shared_ptr<const TEditingHook> editingHook = {});

} // namespace zx
