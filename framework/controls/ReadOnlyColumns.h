#pragma once

#include <QSet>
#include <QString>

namespace zx {

class GridLayoutModel;
class TEditorDelegate;

// The grid columns a handler set read-only, by their field: they open no
// editor, and those that choose a record (lookup, journal and document
// columns) lose their chooser button, while a second button (the card, the
// document) stays. Lists, table pages and tree-list pages keep them alike.
class TReadOnlyColumns {
public:
    void set(const QString& fieldName, bool on = true);
    bool contains(const QString& fieldName) const { return m_fields.contains(fieldName.toLower()); }
    bool isEmpty() const { return m_fields.isEmpty(); }

    // Takes the chooser button off every read-only chooser column of the
    // layout; a column that has lost it already is left alone.
    void dropChooserButtons(GridLayoutModel& layout) const;
    // The editor of the column bound to fieldName follows its read-only mark.
    void applyTo(TEditorDelegate& delegate, const QString& fieldName) const;

private:
    QSet<QString> m_fields;
};

} // namespace zx
