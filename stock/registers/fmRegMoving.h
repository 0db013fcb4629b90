#pragma once

#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "framework/base/InternalForm.h"

#include <QPointer>

#include <memory>
#include <vector>

class QAction;
class QLineEdit;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace zx {

class TFmInterface;
class TFormRights;
class TJClient;
class TfrTable;

// "Движения по регистрам": what the server's posting of one document wrote,
// one read-only page per register the document's table moves. Opened
// through an entity interface with the document's journal key "<table
// id>-<document id>".
class TfmRegMoving : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmRegMoving";
    // The page action that opens the history of a goods row.
    static constexpr const char* kHistoryAction = "История перемещений товара";
    static void registerClass();

    // Built from the form manager's pending open request; the pages are
    // loaded by a timer once the window is drawn.
    explicit TfmRegMoving(QWidget* parent = nullptr);
    ~TfmRegMoving() override;

    void updateRights() override {}
    void recordChanged(const QString&, const QString&) override {}

    // The header and every page in one batch; raises for a rolled-up
    // document.
    void refresh();

    // The dataset and the frame of the page whose caption is the text (case
    // aside); raise when there is none.
    TJTable* getTableByPage(const QString& caption) const;
    TfrTable* getFrameByPage(const QString& caption) const;

    const QString& key() const { return m_key; }
    int tableId() const { return m_tableId; }
    qint64 docId() const { return m_docId; }
    TFmInterface* fi() const { return m_fi; }
    bool modal() const { return m_modal; }
    // "<table caption> №<docNo> от <docDt>" once loaded.
    QString documentText() const;
    const std::vector<TfrTable*>& frames() const { return m_frames; }
    // The page's tab caption: its caption, with its row count once loaded.
    QString tabCaption(int page) const;
    bool loaded() const { return m_loaded; }

    // Seam: the card of the header's document; the form manager's by default.
    std::function<void(int tableId, qint64 docId, bool modal)> OpenDocument;

    QToolBar* toolBar = nullptr;
    QAction* mnRefresh = nullptr;
    QLineEdit* edDocument = nullptr;
    QToolButton* btDocument = nullptr;
    QTabWidget* pageControl = nullptr;
    TSelection sel;
    TJTable table;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void addRegisterPage(const QString& regName);
    void firstLoad();
    void openHeaderDocument();
    void storeSettings();

    QPointer<TFmInterface> m_fi;
    TJClient* m_client = nullptr;
    QString m_key;
    int m_tableId = 0;
    qint64 m_docId = 0;
    bool m_modal = false;
    bool m_loaded = false;
    bool m_closed = false;
    std::vector<TfrTable*> m_frames;
    std::vector<std::unique_ptr<TSelection>> m_pageSelections;
    std::unique_ptr<TFormRights> m_rights;
};

} // namespace zx
