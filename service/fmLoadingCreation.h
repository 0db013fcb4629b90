#pragma once

#include "core/data/DataSet.h"
#include "framework/base/FmInterface.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;

namespace zx {

class GridLayoutModel;
class GridView;
class TfmCard;

// A loading that was never recorded, recorded after the fact: the user
// states what is left in each snack cell and ingredient container of the
// open service document, and a new document dated a second before it is
// opened, filled with the loadings (and removals) that explain those rests.
class TfmLoadingCreation : public QDialog {
    Q_OBJECT
public:
    TfmLoadingCreation(TDataSet* header, TDataSet* sales, TDataSet* consumables, QWidget* parent = nullptr);
    ~TfmLoadingCreation() override;

    // The dialog, then the new document's card. True only when the new card
    // was saved: the current card's loadings may then be cleared.
    static bool execute(TfmCard& card);
    // What the new card is opened with.
    static QVariantList newCardValues(const TDataSet& header);

    // The rows from the current document's lines.
    void fill();
    // The invariants kept on every edit, by the column the user typed in.
    static void snackBeforePost(TDataSet& snack, bool restFocused);
    static void fillerBeforePost(TDataSet& filler, bool restFocused);
    // "Обнулить остатки" on the page (0: snacks, 1: consumables).
    void clearLoading(int page);
    // The new card's first refresh: the previous handler, then the stated
    // rests turned into loadings. Positions and the handler come back also
    // when it fails.
    void newCardAfterRefresh(TFmTableArgs& a);
    int removedCount() const { return m_removed; }
    // Whether the new card got its id from the server.
    bool newCardSaved() const { return m_saved; }

    TDataSet tbSnack;
    TDataSet tbFiller;
    QLabel* lbTop = nullptr;
    QLabel* lbClearLoading = nullptr;
    QTabWidget* pages = nullptr;
    GridView* gridSnack = nullptr;
    GridView* gridFiller = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    // The private copy of the service card's interface the new card opens through.
    std::unique_ptr<TFmInterface> fiCard;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    QString focusedField(GridView* grid) const;
    void unregister();

    TDataSet* m_header;
    TDataSet* m_sales;
    TDataSet* m_consumables;
    std::unique_ptr<GridLayoutModel> m_snackLayout, m_fillerLayout;
    TFmInterface::TEvent<TFmTableArgs> m_prevAfterRefresh;
    QPointer<TfmCard> m_newCard;
    int m_removed = 0;
    bool m_filled = false;
    bool m_registered = false;
    bool m_saved = false;
};

// Shown over the current card once the backdated document is saved: clears
// the loaded quantities of the card's lines, which now lie in that document.
class TfmLoadingCreationWait : public QDialog {
    Q_OBJECT
public:
    explicit TfmLoadingCreationWait(QWidget* parent = nullptr);

    TfmCard* card = nullptr;
    // The clearing itself; an error is shown as a warning.
    void clearLoadings();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_started = false;
};

} // namespace zx
