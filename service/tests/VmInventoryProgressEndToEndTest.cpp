// A stock correction filled from the goods register of zx-server through the
// card's "Заполнить...". The suite's machines stand at the station (point
// 73, subdivision 2 of firm 1); D is today at noon.
//   ТА-9601: spiral 1 got 4 chips at D-200 (batch 96011) and 6 at D-10
//            (96012) and sold 3 of the old batch at D-3: 7 left, one of the
//            old batch. Container 2 holds coffee by a gram recipe: 2 packs of
//            0.25 kg at D-10 (96013), half a pack used. Spiral 3 holds 2 that
//            only another correction booked in.
//   ТА-9602: 5 chips at D-10 (96021), removed at D-5.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "fleet/documents/DocVmInventoryInterfaces.h"
#include "fleet/documents/fmVmInventoryDialog.h"
#include "framework/forms/CardPageRows.h"
#include "framework/forms/fmCard.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "service/fmVmInventoryProgress.h"
#include "service/tests/ServiceSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(VmInventoryProgressEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

QDateTime ViDocDt()
{
    return QDateTime(QDate::currentDate(), QTime(12, 0));
}

QString ViDay(int shift)
{
    return u'\'' + ViDocDt().addDays(shift).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u'\'';
}

QStringList ViFixture()
{
    const QString service = QStringLiteral("(select id from tbTable where upper(name) = 'TBDOCVMSERVICE')");
    const QString correction = QStringLiteral("(select id from tbTable where upper(name) = 'TBDOCVMINVENTORY')");
    QStringList s;
    for (int vm : {9601, 9602}) {
        s << QStringLiteral("insert into tbVM (id, name, point_id, firm_id, vmProtocol_id) values "
                            "(%1, 'ТА-%1 склад', 73, 1, 3)")
                 .arg(vm);
        s << QStringLiteral("insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id) values "
                            "(1, 'УС-%1', %2, %1, 73)")
                 .arg(vm)
                 .arg(ViDay(-300));
    }
    s << QStringLiteral("insert into tbDocVMRemoval (isActual, docNo, docDt, vm_id, warehouse_id) values "
                        "(1, 'СН-9602', %1, 9602, 1)")
             .arg(ViDay(-5));
    // The last visit before D names container 2 a gram recipe.
    s << QStringLiteral("insert into tbDocVmService (id, vm_id, firm_id, docNo, docDt, isActual, vmServiceKind_id) "
                        "values (96019, 9601, 1, 'ОБ-96019', %1, 1, 2)")
             .arg(ViDay(-2));
    s << QStringLiteral("insert into tbDocVMServiceFiller (docVMService_id, container_no, new_gram_receipt) "
                        "values (96019, 2, 1)");
    const auto move = [&](const QString& table, int doc, int shift, int vm, int type, int cell, int goods,
                          const QString& batch, const char* in, const char* out) {
        s << QStringLiteral("insert into tbRegVMGoods (table_id, docId, docDt, firm_id, vm_id, point_id, "
                            "subdivision_id, productType_id, cell_container, nomenclature_id, parent_nomenclature_id, okei_id, "
                            "posting_docJourn_id, "
                            "primeCost, quantity_in, quantity_out) values (%1, %2, %3, 1, %4, 73, 2, %5, %6, %7, "
                            "(select parent_id from tbNomenclature where id = %7), 1, "
                            "%8, 30, %9, %10)")
                 .arg(table)
                 .arg(doc)
                 .arg(ViDay(shift))
                 .arg(vm)
                 .arg(type)
                 .arg(cell)
                 .arg(goods)
                 .arg(batch, QLatin1String(in), QLatin1String(out));
    };
    const auto batch = [&](int doc) {
        return QStringLiteral("(select id from tbTable where upper(name) = 'TBDOCVMSERVICE') || '-%1'").arg(doc);
    };
    move(service, 96011, -200, 9601, 1, 1, 14, batch(96011), "4", "null");
    move(service, 96012, -10, 9601, 1, 1, 14, batch(96012), "6", "null");
    move(service, 96014, -3, 9601, 1, 1, 14, batch(96011), "null", "3");
    move(service, 96013, -10, 9601, 2, 2, 10, batch(96013), "2", "null");
    move(service, 96014, -3, 9601, 2, 2, 10, batch(96013), "null", "0.5");
    move(correction, 96099, -20, 9601, 1, 3, 14, batch(96011), "2", "null");
    move(service, 96021, -10, 9602, 1, 1, 14, batch(96021), "5", "null");
    return s;
}

// "vm cell batch point: booked/real" per line.
QStringList ViCardLines(TJTable& lines)
{
    QStringList out;
    for (int i = 0; i < lines.recordCount(); ++i) {
        const TBookmark rec = lines.recordAt(i);
        const auto text = [&](const char* name) {
            const TField* f = lines.fieldByName(QLatin1String(name));
            return f->isNullAt(rec) ? QStringLiteral("-") : f->valueAt(rec).toString();
        };
        QString batch = text("posting_docJourn_id");
        batch = batch.section(u'-', 1);
        out << text("vm_id") + u' ' + text("cell_container") + u' ' + batch + u' ' + text("point_id")
                   + QStringLiteral(": ") + text("reg_quantity") + u'/' + text("real_quantity");
    }
    out.sort();
    return out;
}

} // namespace

class VmInventoryProgressEndToEnd : public ServiceSuite {
public:
    static void SetUpTestSuite() { startServerWith({}, ViFixture()); }

protected:
    // Ticks the machines in the machine dialog once it is up and has its
    // tree, and presses OK.
    static void answerDialog(QList<int> machines)
    {
        QTimer::singleShot(0, [machines] {
            auto* d = qobject_cast<TfmVmInventoryDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            if (!d->isLoaded()) {
                answerDialog(machines);
                return;
            }
            for (int vm : machines)
                d->setMachineChecked(vm, true);
            d->accept();
        });
    }
    static QString fill(TfmCard& card)
    {
        return errorOf([&] {
            TFmActionArgs a{&card, TDocVmInventoryInterfaces::pageGoods(), TDocVmInventoryInterfaces::actionFill()};
            fi("fiDocVmInventoryCard")->OnActionClick(a);
        });
    }
    QStringList warnings() const
    {
        QStringList out;
        for (const auto& q : prompt.questions())
            if (q.kind == TPromptKind::Warning)
                out << q.text;
        return out;
    }
};

TEST_F(VmInventoryProgressEndToEnd, TheFillBooksEveryBatchAndSpreadsTheStockOverTheLatestLoadings)
{
    TfmMain main(context);
    main.show();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnDocVmInventory"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled()) << "the goods fill is there";

    TfmCard* card = openCard("fiDocVmInventoryCard", QString());
    ASSERT_TRUE(card);
    setField(card->table, "docDt", TJValue::fromDateTime(ViDocDt()));
    TJTable* lines = CardPageTable(*card, TDocVmInventoryInterfaces::pageGoods());
    ASSERT_TRUE(lines);

    answerDialog({9601, 9602});
    prompt.answer({idOk, idNo}); // the unexplained stock; keep lines without deviation
    EXPECT_EQ(fill(*card), QString());
    EXPECT_EQ(ViCardLines(*lines), (QStringList{
                                       // one chip of the old batch, six of the new one
                                       "9601 1 96011 73: 1/1",
                                       "9601 1 96012 73: 6/6",
                                       // 0.375 kg of coffee are 1.5 packs
                                       "9601 2 96013 73: 1.5/1.5",
                                       // booked in by another correction: explained by no receipt
                                       "9601 3 96011 73: 2/-",
                                       // the removed machine's stock is found at no point
                                       "9602 1 96021 -: 0/5",
                                       "9602 1 96021 73: 5/-",
                                   }));
    ASSERT_TRUE(lines->locate(QStringLiteral("cell_container"), TJValue(QStringLiteral("2"))));
    EXPECT_EQ(CellText(*lines, "gram_receipt"), QStringLiteral("1"));
    const QStringList shown = warnings();
    ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("ТА-9601 склад, ячейка 3: 2"))) << shown[0].toStdString();

    // "Отмена" during the second step: the lines stay as the first fill left them.
    const QStringList before = ViCardLines(*lines);
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [] {
        auto* w = qobject_cast<TfmVmInventoryProgress*>(QApplication::activeModalWidget());
        if (w && w->lbStep->text() == QStringLiteral("Шаг 2 из 6:"))
            w->btCancel->click();
    });
    cancel.start(0);
    answerDialog({9601, 9602});
    prompt.clear();
    prompt.answer({idOk, idOk}); // clear the lines first; the cancel
    EXPECT_EQ(fill(*card), QString());
    cancel.stop();
    EXPECT_EQ(warnings(), QStringList{QStringLiteral("Операция отменена.")});
    EXPECT_EQ(ViCardLines(*lines), before);
    for (const auto& q : prompt.questions())
        EXPECT_NE(q.text, QStringLiteral("Удалить записи с нулевым отклонением?")) << "nothing was filled";

    prompt.answer(idNo);
    card->close();
    EXPECT_TRUE(main.close());
}
