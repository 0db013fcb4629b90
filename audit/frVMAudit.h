#pragma once

#include "audit/formats/AuditFormatsServices.h"
#include "framework/forms/InternalFrame.h"

#include <functional>

class QAction;
class QKeyEvent;
class QToolBar;

namespace zx {

class TAuditSheetView;

// The audit card's page "Аудит": the record's audit file rendered by its
// protocol and program as a read-only sheet, which the user copies or saves.
class TfrVMAudit : public TInternalFrame {
    Q_OBJECT
public:
    explicit TfrVMAudit(QWidget* parent = nullptr);
    ~TfrVMAudit() override;

    // Puts the tool bar onto the card page, above the sheet.
    void prepare() override;
    void saveSettings() override {}
    void refreshClick() override {}
    void beforeRefresh() override {}
    // Renders the card's current record; raises what the renderer raised,
    // the cells written until then kept.
    void afterRefresh() override;
    void pageActivated() override {}
    void beforeSave() override {}
    void beforeClose() override {}

    // The used area when one cell is selected, else the block: as text and
    // as an HTML table.
    void mnCopyTableClick();
    // Asks for a file name and saves the whole sheet as an .xlsx workbook.
    void mnSaveTableClick();
    // Ctrl+C and Ctrl+Insert, no other modifier, copy; true when taken.
    bool cxSpreadSheetKeyDown(QKeyEvent* event);

    // Fills the sheet with an EVA-DTS audit in the renderer's frame.
    void showEvaDtsAudit(const TEvaDtsAudit& audit);

    // Fills the sheet with a protocol-1 parameter audit; raises after the
    // complete records are shown when the last one is cut short.
    void showVmpAudit(const QByteArray& auditFile, const TAuditRecordTexts& record);

    const TAuditSheet& sheet() const { return m_sheet; }

    // The element dictionary; the program's own unless replaced.
    std::function<const TDTSProtocol&()> dictionary;
    // The parameter protocol description; the program's own unless replaced.
    std::function<const TVMProtocol&()> vmProtocol;
    // The save dialog; empty when the user cancels.
    std::function<QString()> askFileName;

    QToolBar* toolBar = nullptr;
    QAction* mnCopyTable = nullptr;
    QAction* mnSaveTable = nullptr;
    TAuditSheetView* cxSpreadSheet = nullptr;

private:
    void render(const std::function<void(TAuditSheet&)>& write);

    TAuditSheet m_sheet;
};

} // namespace zx
