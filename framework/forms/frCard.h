#pragma once

#include "framework/base/CoverTarget.h"
#include "framework/grid/InspectorLayoutModel.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QAction;
class QMenu;
class QToolBar;

namespace zx {

class TDataSet;
class TFmInterface;
class TInspectorView;
class TfmCard;
struct TCardCopyRow;

// An inspector page of a card with further rows of the card's own record,
// grouped out of the header because there are many.
class TfrCard : public QWidget, public TCoverTarget {
    Q_OBJECT
public:
    explicit TfrCard(TfmCard* card, QWidget* parent = nullptr);
    ~TfrCard() override;

    QPointer<TFmInterface> fmInterface;
    TfmCard* card = nullptr;
    QString pageCaption; // untranslated
    QString fSearchText;

    QToolBar* toolBar = nullptr;
    QAction *mnCopyCard = nullptr, *mnCusomizing = nullptr, *mnShowAllColumns = nullptr,
            *mnVerticalList = nullptr, *tbActionSeparator = nullptr, *mnAction = nullptr;
    QMenu* pmCardFrameAction = nullptr;
    TInspectorView* cardEdit = nullptr;

    TDataSet* dataSet() const;

    int addField(const QString& fieldName, const QString& caption, const QString& kind,
                 TFmInterface* fmInterface = nullptr, bool required = false, const QString& modalSD = QString());
    // The row of the field shows and edits its value masked with mask (a
    // secret); QChar() shows it again. Raises "Row not found (fieldName: <name>)."
    void setRowMasked(const QString& fieldName, QChar mask = u'*');
    // Button 0 of the field's button row opens the dialog dialogName of a
    // subsystem that may come later: until the availability service knows
    // it, the button is greyed with the tip of a window not built and a click
    // that still arrives raises that tip instead of reaching the entity.
    // Raises "Row not found (fieldName: <name>)."
    void bindRowDialog(const QString& fieldName, const QString& dialogName);
    void rowButtonClick(int row, int buttonIndex);
    void prepare();
    void afterRefresh();
    void saveSettings();
    // First load of a duplicate: this page's fields from the source page.
    void copyFrom(TfrCard& source);
    std::vector<TCardCopyRow> copyRows() const;

    // ---- TCoverTarget
    QWidget* coverWidget() override { return this; }
    void addAction(const QString& caption, bool beginGroup, const QList<QIcon>* imageList, int imageIndex) override;
    int addCoverField(const TCoverColumnSpec& spec) override;

private:
    InspectorLayoutModel m_layout;
    std::vector<InspectorLayoutModel::Row> m_rows; // by inspector row id
    QHash<int, QString> m_rowDialogs;              // by inspector row id
};

} // namespace zx
