#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace zx {

class TFmInterface;

// Base of the special pages of a card; the card calls these steps (in this
// order of declaration) at the moments its own pages are prepared, saved,
// refreshed, shown and closed.
class TInternalFrame : public QWidget {
    Q_OBJECT
public:
    explicit TInternalFrame(QWidget* parent = nullptr) : QWidget(parent) {}

    QPointer<TFmInterface> fmInterface; // the card's entity interface
    QPointer<QWidget> card;             // the owning card
    QString pageCaption;                // untranslated

    virtual void prepare() = 0;
    virtual void saveSettings() = 0;
    virtual void refreshClick() = 0;
    virtual void beforeRefresh() = 0;
    virtual void afterRefresh() = 0;
    virtual void pageActivated() = 0;
    virtual void beforeSave() = 0;
    // Raising zx::Abort stops the card from closing.
    virtual void beforeClose() = 0;
};

} // namespace zx
