#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QCloseEvent;

namespace zx {

class TFmInterface;
enum class TCloseAction;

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

protected:
    // The close of a form opened through its interface (fi may be none): the
    // interface may keep it open; otherwise, once, release stops what works
    // for the form and stores what it keeps of itself, then the interface
    // hears that it closed and a form not shown modally is freed (a modal
    // showing owns its form). True when this call let the form go.
    bool closeThroughInterface(QCloseEvent* event, TFmInterface* fi, bool modal, bool& closed,
                               const std::function<void(TCloseAction action)>& release);
};

} // namespace zx
