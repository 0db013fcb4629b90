// The catalogue price dialog and the goods folder filter without a server:
// what they offer, what they refuse and what they hand on.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/grid/DataSetModel.h"
#include "stock/rules/fmNomenclatureFoldersDialog.h"
#include "stock/rules/fmNomenclaturePriceDialog.h"
#include "stock/rules/fmPayments.h"
#include "testsupport/SuiteLabels.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

ZX_SUITE_LABELS(NomenclatureFolders, "unit");
ZX_SUITE_LABELS(NomenclaturePriceDialog, "unit");
ZX_SUITE_LABELS(PaymentsDialog, "unit");

using namespace zx;

namespace {

QString errorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

const QString kPart = QStringLiteral(", tbNomenclature, id, parent_id, 'isFolder=1'))");

} // namespace

// ---- Folder filter --------------------------------------------------------------------

TEST(NomenclatureFolders, TheConditionJoinsTheFoldersInTheirOrder)
{
    const QString field = QStringLiteral("Main.nomenclature_id");
    const QString parts = field + QStringLiteral(" in (GET_CHILDREN(5") + kPart + QStringLiteral(" or ") + field
                          + QStringLiteral(" in (GET_CHILDREN(9") + kPart;
    EXPECT_EQ(nomenclatureFoldersCondition(TNomenclatureFolderFilter::In, field, {5, 9}), u'(' + parts + u')');
    EXPECT_EQ(nomenclatureFoldersCondition(TNomenclatureFolderFilter::NotIn, field, {5, 9}),
              QStringLiteral("not (") + parts + u')');
    EXPECT_EQ(nomenclatureFoldersCondition(TNomenclatureFolderFilter::In, field, {9}),
              QStringLiteral("(Main.nomenclature_id in (GET_CHILDREN(9") + kPart + u')');
    EXPECT_EQ(nomenclatureFoldersCondition(TNomenclatureFolderFilter::None, field, {5, 9}), QString());
}

TEST(NomenclatureFolders, OnlyWholeNumbersOfTheStoredIdsReachTheStatement)
{
    struct Case {
        const char* stored;
        QList<qint64> ids;
    } const cases[] = {
        {"5,9", {5, 9}},
        {"5,x;drop", {5}},
        {"5) or 1=1 --,9", {9}},
        {" 7 , -3, 0, +4, 1e3, 12abc, ٣, 99999999999999999999", {7}},
        {"", {}},
        {",,,", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(parseNomenclatureFolderIds(QString::fromUtf8(c.stored)), c.ids);
    }
    EXPECT_EQ(nomenclatureFolderListSql({5, 9}),
              QStringLiteral("select id, name from tbNomenclature where id in (5,9) and isFolder = 1"));
    EXPECT_EQ(nomenclatureFolderListSql({}), QString());
}

namespace {

// The dialog with a scripted folder chooser and a setting of its own.
struct FoldersDialog {
    FoldersDialog()
    {
        dialog.chooser = [this](qint64& id, QString& name) {
            if (choices.empty())
                return false;
            const auto [chosenId, chosenName] = choices.front();
            choices.pop_front();
            id = chosenId;
            name = chosenName;
            return true;
        };
        dialog.readIds = [this] { return stored; };
        dialog.writeIds = [this](const QString& ids) { stored = ids; };
    }
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < dialog.edFolders->count(); ++i)
            out << dialog.edFolders->item(i)->text();
        return out;
    }

    TfmNomenclatureFoldersDialog dialog{nullptr};
    std::deque<std::pair<qint64, QString>> choices;
    QString stored = QStringLiteral("1,2");
};

} // namespace

TEST(NomenclatureFolders, TheListRefusesTheRootAndDuplicatesAndKeepsItsOrder)
{
    FoldersDialog f;
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    EXPECT_FALSE(f.dialog.edFolders->isEnabled()) << "no filter: no list";
    f.dialog.edIn->setChecked(true);
    EXPECT_TRUE(f.dialog.edFolders->isEnabled());
    EXPECT_TRUE(f.dialog.btInsert->isEnabled());

    // The root is refused and the chooser comes back.
    f.choices = {{0, QString()}, {5, QStringLiteral("Снеки")}};
    f.dialog.btInsertClick();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Выберите папку."));
    f.choices = {{9, QStringLiteral("Напитки")}};
    f.dialog.btInsertClick();
    EXPECT_EQ(f.names(), (QStringList{QStringLiteral("Снеки"), QStringLiteral("Напитки")}));
    EXPECT_EQ(f.dialog.edFolders->currentRow(), 1) << "the new folder is selected";

    f.choices = {{5, QStringLiteral("Снеки")}};
    EXPECT_EQ(errorOf([&] { f.dialog.btInsertClick(); }), QStringLiteral("Папка \"Снеки\" уже добавлена в список."));
    EXPECT_EQ(f.dialog.folderIds(), (QList<qint64>{5, 9}));

    // Changing a folder to itself is no duplicate; to the other one is.
    f.dialog.edFolders->setCurrentRow(1);
    f.choices = {{9, QStringLiteral("Напитки")}};
    f.dialog.btEditClick();
    f.choices = {{5, QStringLiteral("Снеки")}};
    EXPECT_EQ(errorOf([&] { f.dialog.btEditClick(); }), QStringLiteral("Папка \"Снеки\" уже добавлена в список."));
    f.choices = {{30, QStringLiteral("Кондитерские изделия")}};
    f.dialog.btEditClick();
    EXPECT_EQ(f.dialog.folderIds(), (QList<qint64>{5, 30}));

    // A cancelled chooser changes nothing.
    f.dialog.btInsertClick();
    EXPECT_EQ(f.dialog.folderIds(), (QList<qint64>{5, 30}));

    // Removing selects the one before, or the first.
    f.dialog.btDeleteClick();
    EXPECT_EQ(f.dialog.folderIds(), QList<qint64>{5});
    EXPECT_EQ(f.dialog.edFolders->currentRow(), 0);
    f.dialog.btDeleteClick();
    EXPECT_EQ(f.dialog.edFolders->count(), 0);
    f.dialog.btDeleteClick();
}

TEST(NomenclatureFolders, OkStoresTheIdsAndGivesTheConditionCancelLeavesThem)
{
    FoldersDialog f;
    const QString field = QStringLiteral("Main.nomenclature_id");
    QString condition = QStringLiteral("unchanged");
    QTimer::singleShot(0, f.dialog.btCancel, &QPushButton::click);
    EXPECT_FALSE(f.dialog.execute(true, field, condition));
    EXPECT_EQ(condition, QStringLiteral("unchanged"));
    EXPECT_EQ(f.stored, QStringLiteral("1,2"));
    EXPECT_TRUE(f.dialog.pnWarning->isVisibleTo(&f.dialog));

    QString emptyListError;
    QTimer::singleShot(0, &f.dialog, [&] {
        f.dialog.edNotIn->setChecked(true);
        f.dialog.edFolders->clear();
        emptyListError = errorOf([&] { f.dialog.btOkClick(); });
        f.dialog.addFolder(5, QStringLiteral("Снеки"));
        f.dialog.addFolder(9, QStringLiteral("Напитки"));
        f.dialog.btOkClick();
    });
    EXPECT_TRUE(f.dialog.execute(false, field, condition));
    EXPECT_FALSE(f.dialog.pnWarning->isVisibleTo(&f.dialog));
    EXPECT_EQ(emptyListError, QStringLiteral("Добавьте папку либо выберите пункт \"Отключить фильтрацию\"."));
    EXPECT_EQ(f.stored, QStringLiteral("5,9"));
    EXPECT_EQ(condition, nomenclatureFoldersCondition(TNomenclatureFolderFilter::NotIn, field, {5, 9}));

    // No filter: no condition, the list still remembered.
    QTimer::singleShot(0, &f.dialog, [&] {
        f.dialog.edNoFilter->setChecked(true);
        f.dialog.edFolders->clear();
        f.dialog.addFolder(30, QStringLiteral("Кондитерские изделия"));
        f.dialog.btOkClick();
    });
    EXPECT_TRUE(f.dialog.execute(false, field, condition));
    EXPECT_EQ(condition, QString());
    EXPECT_EQ(f.stored, QStringLiteral("30"));
}

// ---- Catalogue price dialog -----------------------------------------------------------

namespace {

struct TLine {
    std::optional<int> item;
    const char* name;
    std::optional<double> price;
    std::optional<int> unit;
    const char* unitName;
};

struct PriceDocument {
    explicit PriceDocument(bool withSupplier, std::initializer_list<TLine> rows)
    {
        header.addField(QStringLiteral("id"), TFieldType::Integer);
        header.addField(QStringLiteral("priceType_id"), TFieldType::Integer);
        header.addField(QStringLiteral("priceType"), TFieldType::String, 100);
        header.addField(QStringLiteral("docDt"), TFieldType::DateTime);
        header.addField(QStringLiteral("currency_id"), TFieldType::Integer);
        if (withSupplier)
            header.addField(QStringLiteral("client_id"), TFieldType::Integer);
        header.open();
        header.append();
        header.fieldByName(QStringLiteral("priceType_id"))->setAsInteger(2);
        header.fieldByName(QStringLiteral("priceType"))->setAsString(QStringLiteral("Оптовая"));
        header.fieldByName(QStringLiteral("docDt"))->setAsDateTime(QDateTime(QDate(2025, 4, 10), QTime(9, 30)));
        header.fieldByName(QStringLiteral("currency_id"))->setAsInteger(2);
        if (withSupplier)
            header.fieldByName(QStringLiteral("client_id"))->setAsInteger(5);
        header.post();

        lines.addField(QStringLiteral("id"), TFieldType::Integer);
        lines.addField(QStringLiteral("nomenclature_id"), TFieldType::Integer);
        lines.addField(QStringLiteral("nomenclature"), TFieldType::String, 300);
        lines.addField(QStringLiteral("price"), TFieldType::Float);
        lines.addField(QStringLiteral("okei_id"), TFieldType::Integer);
        lines.addField(QStringLiteral("okei"), TFieldType::String, 50);
        lines.open();
        for (const TLine& r : rows) {
            lines.append();
            if (r.item)
                lines.fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(*r.item);
            lines.fieldByName(QStringLiteral("nomenclature"))->setAsString(QString::fromUtf8(r.name));
            if (r.price)
                lines.fieldByName(QStringLiteral("price"))->setAsFloat(*r.price);
            if (r.unit)
                lines.fieldByName(QStringLiteral("okei_id"))->setAsInteger(*r.unit);
            lines.fieldByName(QStringLiteral("okei"))->setAsString(QString::fromUtf8(r.unitName));
            lines.post();
        }
    }
    TJTable header;
    TJTable lines;
};

const std::initializer_list<TLine> kReceiptLines = {
    {33, "Батончик шоколадный 50 г", 13.2, 4, "уп"},
    {33, "Батончик шоколадный 50 г", 0.6, 1, "шт"}, // the first line of an item wins
    {34, "Батончик ореховый 40 г", std::nullopt, 4, "уп"},
    {35, "Шоколад плиточный 100 г", 1.5, std::nullopt, ""},
    {std::nullopt, "", 3.0, 1, "шт"},
    {34, "Батончик ореховый 40 г", 11.0, 4, "уп"},
};

struct TSent {
    TNomenclaturePrices prices;
    std::vector<TNomenclaturePriceRow> rows;
};

QStringList offered(TfmNomenclaturePriceDialog& d)
{
    QStringList out;
    for (int i = 0; i < d.tbPrices.recordCount(); ++i) {
        const TBookmark rec = d.tbPrices.recordAt(i);
        out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                   .arg(d.tbPrices.fieldByName(QStringLiteral("id"))->intAt(rec))
                   .arg(d.tbPrices.fieldByName(QStringLiteral("checked"))->intAt(rec))
                   .arg(d.tbPrices.fieldByName(QStringLiteral("nomenclature_id"))->intAt(rec))
                   .arg(d.tbPrices.fieldByName(QStringLiteral("price"))->floatAt(rec))
                   .arg(d.tbPrices.fieldByName(QStringLiteral("okei_id"))->intAt(rec))
                   .arg(d.tbPrices.fieldByName(QStringLiteral("okei"))->valueAt(rec).toString());
    }
    return out;
}

} // namespace

TEST(NomenclaturePriceDialog, OffersTheFirstPricedLineOfEachItem)
{
    PriceDocument doc(true, kReceiptLines);
    doc.lines.first();
    doc.lines.next();
    const TBookmark position = doc.lines.getBookmark();
    TfmNomenclaturePriceDialog d(nullptr);
    d.setTables(&doc.header, &doc.lines);
    EXPECT_EQ(offered(d), (QStringList{QStringLiteral("1 1 33 13.2 4 уп"), QStringLiteral("2 1 34 11 4 уп")}));
    EXPECT_EQ(d.tbPrices.fieldByName(QStringLiteral("id"))->asInteger(), 1) << "the first row is current";
    EXPECT_EQ(doc.lines.getBookmark(), position);
    EXPECT_FALSE(doc.lines.controlsDisabled());
    EXPECT_EQ(d.edPriceType->text(), QStringLiteral("Оптовая"));
    EXPECT_EQ(d.priceTypeId(), 2);
    EXPECT_EQ(d.edDate->date(), QDate(2025, 4, 10));
    EXPECT_FALSE(d.pnSetupClient->isHidden());
    EXPECT_FALSE(d.pnSetupPrice->isHidden());

    // The price part's editors follow its box.
    d.chbSetupPrice->setChecked(false);
    EXPECT_FALSE(d.edPriceType->isEnabled());
    EXPECT_FALSE(d.edDate->isEnabled());
    d.chbSetupPrice->setChecked(true);
    EXPECT_TRUE(d.edDate->isEnabled());

    // Checking all and none comes back to the row it left.
    d.tbPrices.last();
    d.checkAll(false);
    EXPECT_EQ(offered(d), (QStringList{QStringLiteral("1 0 33 13.2 4 уп"), QStringLiteral("2 0 34 11 4 уп")}));
    EXPECT_EQ(d.tbPrices.fieldByName(QStringLiteral("id"))->asInteger(), 2);
    d.checkAll(true);
    EXPECT_EQ(offered(d).first(), QStringLiteral("1 1 33 13.2 4 уп"));
}

TEST(NomenclaturePriceDialog, ADocumentWithoutSupplierOnlySetsPrices)
{
    PriceDocument doc(false, kReceiptLines);
    TfmNomenclaturePriceDialog d(nullptr);
    d.chbSetupPrice->setChecked(false);
    d.setTables(&doc.header, &doc.lines);
    EXPECT_TRUE(d.chbSetupPrice->isChecked());
    EXPECT_TRUE(d.pnSetupPrice->isHidden());
    EXPECT_FALSE(d.chbSetupClient->isChecked());
    EXPECT_TRUE(d.pnSetupClient->isHidden());
    EXPECT_TRUE(d.pnShift->isHidden());
    std::optional<TSent> sent;
    d.sender = [&](const TNomenclaturePrices& p, const std::vector<TNomenclaturePriceRow>& r) { sent = TSent{p, r}; };
    d.btOkClick();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->prices.clientId, 0);
    EXPECT_EQ(sent->prices.priceKindId, 2);
}

TEST(NomenclaturePriceDialog, OkSendsWhatTheBoxesAskFor)
{
    struct Case {
        bool price, client;
        QString error;
        int priceKind, clientId;
    } const cases[] = {
        {true, true, QString(), 2, 5},
        {true, false, QString(), 2, 0},
        {false, true, QString(), 0, 5},
        {false, false, QStringLiteral("Выберите действие (установка цен и/или основного поставщика)."), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "price " << c.price << " client " << c.client);
        PriceDocument doc(true, kReceiptLines);
        TfmNomenclaturePriceDialog d(nullptr);
        d.setTables(&doc.header, &doc.lines);
        d.chbSetupPrice->setChecked(c.price);
        d.chbSetupClient->setChecked(c.client);
        std::optional<TSent> sent;
        d.sender = [&](const TNomenclaturePrices& p, const std::vector<TNomenclaturePriceRow>& r) { sent = TSent{p, r}; };
        if (!c.error.isEmpty()) {
            EXPECT_EQ(errorOf([&] { d.btOkClick(); }), c.error);
            EXPECT_FALSE(sent);
            EXPECT_NE(d.result(), QDialog::Accepted);
            continue;
        }
        d.btOkClick();
        ASSERT_TRUE(sent);
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(sent->prices.priceKindId, c.priceKind);
        EXPECT_EQ(sent->prices.clientId, c.clientId);
        EXPECT_EQ(sent->prices.currencyId, 2);
        // The day of the document, without its time.
        EXPECT_EQ(sent->prices.date, DateTimeToDays(QDateTime(QDate(2025, 4, 10), QTime(0, 0))));
        ASSERT_EQ(sent->rows.size(), 2u);
        EXPECT_EQ(sent->rows[0].nomenclatureId, 33);
        EXPECT_EQ(sent->rows[0].okeiId, 4);
        EXPECT_EQ(sent->rows[0].price, 13.2);
    }
}

TEST(NomenclaturePriceDialog, EditedPricesUncheckedRowsAndRefusalsAsTheUserLeftThem)
{
    PriceDocument doc(true, kReceiptLines);
    TfmNomenclaturePriceDialog d(nullptr);
    d.setTables(&doc.header, &doc.lines);
    d.setPriceType(0, QString());
    EXPECT_EQ(errorOf([&] { d.btOkClick(); }), QStringLiteral("Выберите тип цен."));
    d.setPriceType(1, QStringLiteral("Розничная"));
    d.edDate->setDate(QDate(2025, 5, 1));
    // The second price typed over, the first row unchecked.
    d.tbPrices.last();
    d.tbPrices.edit();
    d.tbPrices.fieldByName(QStringLiteral("price"))->setAsFloat(12.5);
    d.tbPrices.first();
    d.tbPrices.edit();
    d.tbPrices.fieldByName(QStringLiteral("checked"))->setAsInteger(0);

    std::optional<TSent> sent;
    d.sender = [&](const TNomenclaturePrices& p, const std::vector<TNomenclaturePriceRow>& r) {
        sent = TSent{p, r};
        throw Error(QStringLiteral("Единица измерения 4 не относится к товару \"Шоколад плиточный 100 г\"."));
    };
    EXPECT_EQ(errorOf([&] { d.btOkClick(); }),
              QStringLiteral("Единица измерения 4 не относится к товару \"Шоколад плиточный 100 г\"."));
    EXPECT_NE(d.result(), QDialog::Accepted) << "the dialog stays with the server's text";
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->prices.priceKindId, 1);
    EXPECT_EQ(sent->prices.date, DateTimeToDays(QDateTime(QDate(2025, 5, 1), QTime(0, 0))));
    ASSERT_EQ(sent->rows.size(), 2u);
    EXPECT_FALSE(sent->rows[0].checked);
    EXPECT_TRUE(sent->rows[1].checked);
    EXPECT_EQ(sent->rows[1].price, 12.5);
    EXPECT_EQ(d.tbPrices.fieldByName(QStringLiteral("id"))->asInteger(), 1) << "the row the user was on";
}

// ---- Payments ---------------------------------------------------------------------------

TEST(PaymentsDialog, AnUnreadableLayoutIsReportedAndTheDialogGoesOn)
{
    TJTable payments;
    payments.addField(QStringLiteral("id"), TFieldType::Integer);
    payments.addField(QStringLiteral("docNo"), TFieldType::String, 20);
    payments.addField(QStringLiteral("isActual"), TFieldType::Integer);
    payments.addField(QStringLiteral("amount"), TFieldType::Float);
    payments.open();
    payments.append();
    payments.fieldByName(QStringLiteral("docNo"))->setAsString(QStringLiteral("РКО-7"));
    payments.fieldByName(QStringLiteral("isActual"))->setAsInteger(1);
    payments.fieldByName(QStringLiteral("amount"))->setAsFloat(1500);
    payments.post();

    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmPayments d;
    d.setDataSet(&payments);
    EXPECT_EQ(payments.fieldByName(QStringLiteral("docNo"))->displayLabel(), QStringLiteral("№"));
    EXPECT_EQ(payments.fieldByName(QStringLiteral("isActual"))->displayLabel(), QStringLiteral("Проведён"));
    d.restoreLayout(QByteArray("not a layout"));
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Ошибка загрузки настроек таблицы (неверный формат)."));
    const QByteArray good = d.layoutState();
    d.restoreLayout(good);
    EXPECT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(d.model->rowCount(), 1);
    // Opening the card is the dialog's OK.
    d.mnShowCard->trigger();
    EXPECT_EQ(d.result(), QDialog::Accepted);
}
