#pragma once

// The goods windows over the suite's zx-server, with warehouses of a test's
// own, batches written straight into the warehouse register, and the folder
// dialog of the stock fills answered as its user would.

#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/forms/fmCard.h"
#include "framework/report/Report.h"
#include "framework/report/ReportRenderer.h"
#include "stock/rules/fmNomenclatureFoldersDialog.h"
#include "stock/tests/EntranceSuite.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace zx::test {

class WarehouseSuite : public EntranceSuite {
protected:
    void warehouse(int id)
    {
        exec(QStringLiteral("insert into tbWarehouse (id, name) values (%1, 'Склад %1')").arg(id));
    }
    // A movement of a batch of item into the firm's warehouse (out when in
    // is negative), dated at, its expiry date keepingDays from the demo's
    // today (0: none), each batch named by its posting document.
    void batch(int warehouseId, int item, int keepingDays, double in, const QDateTime& at, const char* name = "Т-1",
               double cost = 10, int firm = 1)
    {
        exec(QStringLiteral("insert into tbRegWarehouse (table_id, docId, docNo, docDt, firm_id, warehouse_id, "
                            "nomenclature_id, okei_id, keepingTime, posting_docJourn_id, primeCost, quantity_in, "
                            "quantity_out) values ((select id from tbTable where name = 'tbDocEntrance'), 990000, "
                            "'ТЕСТ', '%1', %2, %3, %4, (select base_okei_id from tbNomenclature where id = %4), %5, "
                            "'%6', %7, %8, %9)")
                 .arg(at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                 .arg(firm)
                 .arg(warehouseId)
                 .arg(item)
                 .arg(keepingDays ? QStringLiteral("'%1'").arg(demoDay(keepingDays).toString(Qt::ISODate))
                                  : QStringLiteral("null"))
                 .arg(QLatin1String(name))
                 .arg(cost)
                 .arg(in > 0 ? QString::number(in) : QStringLiteral("null"))
                 .arg(in < 0 ? QString::number(-in) : QStringLiteral("null")));
    }

    // The next folder dialog of a fill is answered by answer (which presses
    // OK or Cancel itself); the dialog's warning panel is noted.
    void answerFolders(std::function<void(TfmNomenclatureFoldersDialog&)> answer)
    {
        auto timer = std::make_shared<QTimer>();
        timer->setInterval(20);
        QTimer* t = timer.get();
        QObject::connect(t, &QTimer::timeout, [this, t, answer] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<TfmNomenclatureFoldersDialog*>(w);
                if (!dialog || !dialog->isVisible())
                    continue;
                t->stop();
                foldersWarning = dialog->pnWarning->isVisible();
                ++foldersShown;
                answer(*dialog);
                return;
            }
        });
        timer->start();
        m_folderTimers.push_back(timer);
    }
    // OK without a filter.
    void answerFoldersOk()
    {
        answerFolders([](TfmNomenclatureFoldersDialog& d) {
            d.edNoFilter->setChecked(true);
            d.btOk->click();
        });
    }
    // OK with the goods of the folder only.
    void answerFoldersIn(qint64 folder, const QString& name)
    {
        answerFolders([folder, name](TfmNomenclatureFoldersDialog& d) {
            d.edIn->setChecked(true);
            d.edFolders->clear();
            d.addFolder(folder, name);
            d.btOk->click();
        });
    }

    QStringList asked() const
    {
        QStringList texts;
        for (const auto& q : prompt.questions())
            texts << q.text;
        return texts;
    }

    // The texts of the card's one print form, prepared as the print menu
    // would, and written to a PDF that must be there afterwards.
    QStringList cardPrintTexts(TfmCard* c, const QString& name)
    {
        EXPECT_EQ(c->printReports().size(), 1u);
        if (c->printReports().size() != 1)
            return {};
        EXPECT_EQ(c->printReports()[0]->name, name);
        TPrintReports& reports = TPrintReports::of(*TFmInterface::fmManager());
        std::optional<TPreparedReport> prepared;
        reports.ShowPreview = [&](TReport& r) { prepared = r.prepare(); };
        const auto restore = qScopeGuard([&] { reports.ShowPreview = nullptr; });
        c->mnPrintReport->trigger();
        EXPECT_TRUE(prepared) << asked().join(u'|').toStdString();
        if (!prepared)
            return {};
        const QString file = pdfDir.filePath(name + QStringLiteral(".pdf"));
        ExportReportToPdf(*prepared, file, name);
        QFile pdf(file);
        EXPECT_TRUE(pdf.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_TRUE(pdf.read(5) == "%PDF-") << file.toStdString();
        QStringList texts;
        for (const TPreparedPage& page : prepared->pages)
            for (const TPreparedText& item : page.items)
                texts << item.text;
        return texts;
    }

    TScriptedPrompt prompt;
    QTemporaryDir pdfDir;
    TPromptServiceScope promptScope{&prompt};
    bool foldersWarning = false;
    int foldersShown = 0;

private:
    std::vector<std::shared_ptr<QTimer>> m_folderTimers;
};

} // namespace zx::test
