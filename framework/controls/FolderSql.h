#pragma once

#include "core/wire/JValue.h"

#include <QString>

namespace zx {

class TSelection;

// The texts and helpers the folder dialogs and the list form's folder tree
// share. Both folder statements end in a one-row select written in the
// server's dialect sections, so the same text serves Firebird and Oracle.

// A text as an SQL string literal: in apostrophes, each apostrophe doubled.
QString QuotedSqlString(const QString& text);

// The list form's folder tree: every folder of the update table plus the
// root row (no id, no parent) named after the table. treeCondition is the
// part of a chooser's lookup condition that restricts its folders, with its
// field references filled in already; blank for none.
QString FolderTreeSQL(const QString& updateTable, bool hasIsDeleted, const QString& tableCaption,
                      const QString& treeCondition = QString());

// The folder chooser's statement: the folders of the table and its root row
// under the given caption.
QString FolderChooserSQL(const QString& tableName, const QString& rootCaption, bool showDeleted);

// The picture of a folder node: 1 for a folder marked as deleted, else 0.
int FolderImageIndex(const TJValue& isDeleted);

// The one-row statement of the folder dialog: the folder with the id of the
// table (no row for an id of 0 or less), its name, parent pair and flags.
void SetupFolderSelection(TSelection& selection, const QString& tableName, qint64 folderId);

} // namespace zx
