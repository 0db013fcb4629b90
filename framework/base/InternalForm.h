#pragma once

#include <QString>
#include <QWidget>

namespace zx {

// Base of the special workspaces opened through entity interfaces: the rights
// checker and the cards reach them through these two operations only.
class TInternalForm : public QWidget {
    Q_OBJECT
public:
    explicit TInternalForm(QWidget* parent = nullptr) : QWidget(parent) {}

    // Adjusts the window to the current user's rights.
    virtual void updateRights() = 0;
    // A record of tableName with key id was saved or deleted in a card.
    virtual void recordChanged(const QString& tableName, const QString& id) = 0;
};

} // namespace zx
