/*
 * Builds the printed forms of customer requests, sales and sale returns as report templates in
 * code. reportTemplate puts together two queries, tbInfo with one row for the document and tbLines
 * with its lines, and a page of bands whose texts hold bracketed expressions over those queries.
 * The form decides the tables, the page size, the columns, the head and the signatures. The parts
 * are tied by names: a field mentioned in a head, column or summary must be selected by infoSql or
 * linesSql for that same form. report wraps the template in a TReport with a translated name.
 */
#include "trade/sales/SalesReports.h"

#include "core/text/Translate.h"
#include "core/wire/FieldType.h"
#include "framework/report/Report.h"

#include <vector>

namespace zx {

namespace {

// The table names and the lines' foreign key to the header; they are put into the SQL text as they
// are, so they must stay constants and never come from input.
struct TSalesDocumentTables {
    const char* header;
    const char* lines;
    const char* link;
};

TSalesDocumentTables salesDocumentTables(TSalesPrintForm form)
{
    switch (form) {
    case TSalesPrintForm::Invoice:
    case TSalesPrintForm::RequestCard:
        return {"tbDocRequest", "tbDocRequestDetail", "docRequest_id"};
    case TSalesPrintForm::SaleReturnCard:
        return {"tbDocSaleReturn", "tbDocSaleReturnDetail", "docSaleReturn_id"};
    // TORG-12, the schet-faktura and the sale card are all printed from a sale.
    default:
        return {"tbDocSale", "tbDocSaleDetail", "docSale_id"};
    }
}

// The two government forms print their nine columns on a landscape page.
bool salesIsLandscape(TSalesPrintForm form)
{
    // The answer also picks the column set in salesLineColumns, so page size and columns change
    // together.
    return form == TSalesPrintForm::Torg12 || form == TSalesPrintForm::SchetFactura;
}

QString salesInfo(const char* field)
{
    // Makes an expression for the report to evaluate, not a value: "docNo" gives
    // [<tbInfo."docNo">]. The field must be an alias that infoSql selects.
    return QStringLiteral("[<tbInfo.\"%1\">]").arg(QLatin1String(field));
}

QString salesMoney(const char* dataSet, const char* field)
{
    // Two decimals are always shown, and the thousands are parted by spaces. The data set is a
    // parameter because the lines and the totals share the format.
    return QStringLiteral("[FormatFloat('### ### ### ##0.00', <%1.\"%2\">)]")
        .arg(QLatin1String(dataSet), QLatin1String(field));
}

QString salesQuantity(const char* dataSet, const char* field)
{
    // Up to three decimals, without trailing zeros: 2.5 stays 2.5 and 3 prints as 3.
    return QStringLiteral("[FormatFloat('0.###', <%1.\"%2\">)]").arg(QLatin1String(dataSet), QLatin1String(field));
}

QString salesWords()
{
    return QStringLiteral("[moneyInWordsRu(<tbInfo.\"total\">)]");
}

TReportText salesText(const QString& name, double left, double top, double width, double height, const QString& value,
                      double size = 8, bool bold = false, bool frame = false, TReportAlign align = TReportAlign::Left)
{
    return ReportText(name, left, top, width, height, value, size, bold, frame, align);
}

// The date of a timestamp as dd.mm.yyyy, empty when there is none.
QString salesDateSql(const QString& column)
{
    // Day and month are padded to two digits, so 5 March 2024 gives 05.03.2024. A null timestamp
    // makes the whole concatenation null, which coalesce turns into an empty string; without it, a
    // null would spread to any text this is joined to.
    return QStringLiteral("coalesce(lpad(extract(day from %1), 2, '0') || '.' || lpad(extract(month from %1), 2, '0') "
                          "|| '.' || extract(year from %1), '')")
        .arg(column);
}

// A party's name: the full one where there is one.
QString salesNameSql(const char* alias)
{
    // A full name of blanks counts as missing. With no joined row both names are null and the
    // result is an empty string, so callers can append to it without losing their text to a null.
    return QStringLiteral("case when trim(coalesce(%1.fullName, '')) <> '' then %1.fullName else coalesce(%1.name, '') "
                          "end")
        .arg(QLatin1String(alias));
}

// The name followed by INN, KPP and the address, joined by commas, leaving
// out what is empty.
QString salesRequisitesSql(const char* alias, const QString& address)
{
    // Each part carries its own leading comma inside coalesce: when the value is empty, nullif
    // makes it null, the concatenation becomes null and the comma goes with it. A party with INN
    // 7701, no KPP and an address prints as "name, ИНН 7701, address". The arg call binds to the
    // literal alone, so the name's SQL is already filled in when it is joined.
    return salesNameSql(alias)
        + QStringLiteral(" || coalesce(', ИНН ' || nullif(trim(%1.inn), ''), '') || coalesce(', КПП ' || "
                         "nullif(trim(%1.kpp), ''), '') || coalesce(', ' || nullif(trim(%2), ''), '')")
              .arg(QLatin1String(alias), address);
}

// Where the goods go or leave from: the actual address, else the legal one.
QString salesShipAddressSql(const char* alias)
{
    // A blank actual address counts as none. The result can still be null or blank when the legal
    // address is, so the callers wrap it in trim, nullif and coalesce once more.
    return QStringLiteral("coalesce(nullif(trim(%1.physicalAddress), ''), %1.legalAddress)").arg(QLatin1String(alias));
}

QString salesLegalAddressSql(const char* alias)
{
    return QStringLiteral("%1.legalAddress").arg(QLatin1String(alias));
}

// "INN / KPP", or what there is of the two.
QString salesInnKppSql(const char* alias)
{
    // The slash needs both numbers: 7701 and 77 give "7701 / 77", the INN alone gives "7701", the
    // KPP alone gives "77", and neither gives an empty string.
    return QStringLiteral("case when nullif(trim(%1.inn), '') is null then coalesce(trim(%1.kpp), '') else "
                          "trim(%1.inn) || coalesce(' / ' || nullif(trim(%1.kpp), ''), '') end")
        .arg(QLatin1String(alias));
}

// The name and, after a comma, the address the goods go or leave from.
QString salesShipPartySql(const char* alias)
{
    // Unlike salesRequisitesSql this leaves out INN and KPP, which the schet-faktura prints on
    // lines of their own.
    return salesNameSql(alias) + QStringLiteral(" || coalesce(', ' || nullif(trim(%1), ''), '')")
                                     .arg(salesShipAddressSql(alias));
}

// One column of the lines table. The name is more than a label: it forms the object names of the
// heading, cell and total, and salesTotalsBand recognises Amount, Vat and AmountNoVat by it, so a
// renamed column loses its total.
struct TSalesColumn {
    const char* name;
    QString caption;
    double width; // 0: the goods column, taking what the others leave
    QString value;
    TReportAlign align;
};

// Gives the columns from left to right; reportTemplate and salesTotalsBand both walk this order to
// place their cells. Exactly one column, the goods, may have width 0, because each zero-width
// column would be given the whole remaining space.
std::vector<TSalesColumn> salesLineColumns(TSalesPrintForm form)
{
    const TReportAlign right = TReportAlign::Right;
    std::vector<TSalesColumn> c = {
        {"No", QStringLiteral("№"), 8, QStringLiteral("[<tbLines.\"lineNo\">]"), TReportAlign::Center},
        {"Goods", QStringLiteral("Товар"), 0, QStringLiteral("[<tbLines.\"nomenclature\">]"), TReportAlign::Left},
        {"Unit", QStringLiteral("Ед."), 14, QStringLiteral("[<tbLines.\"unit\">]"), TReportAlign::Center},
        {"Quantity", QStringLiteral("Кол-во"), 18, salesQuantity("tbLines", "quantity"), right},
        {"Price", QStringLiteral("Цена"), 22, salesMoney("tbLines", "price"), right},
    };
    // The fixed widths add up to 162 mm in the landscape set and 128 mm in the other; what the
    // margins leave beyond that goes to the goods. Widening a column or adding one narrows the
    // goods by the same amount.
    if (salesIsLandscape(form)) {
        c.push_back({"AmountNoVat", QStringLiteral("Сумма без НДС"), 28, salesMoney("tbLines", "amountNoNds"), right});
        c.push_back({"VatRate", QStringLiteral("Ставка НДС"), 20, QStringLiteral("[<tbLines.\"ndsRate\">]"),
                     TReportAlign::Center});
        c.push_back({"Vat", QStringLiteral("Сумма НДС"), 24, salesMoney("tbLines", "ndsAmount"), right});
        c.push_back({"Amount", QStringLiteral("Сумма с НДС"), 28, salesMoney("tbLines", "amount"), right});
    } else {
        c.push_back({"Amount", QStringLiteral("Сумма"), 26, salesMoney("tbLines", "amount"), right});
        c.push_back(
            {"VatRate", QStringLiteral("НДС"), 18, QStringLiteral("[<tbLines.\"ndsRate\">]"), TReportAlign::Center});
        c.push_back({"Vat", QStringLiteral("Сумма НДС"), 22, salesMoney("tbLines", "ndsAmount"), right});
    }
    return c;
}

// A stack of caption-and-value lines in the document's band.
class TSalesHeadWriter {
public:
    // Holds a reference to the band and appends to it, so the band must outlive the writer. m_top
    // is the running position in millimetres, and each method moves it past what it has drawn.
    TSalesHeadWriter(TReportBand& band, double width)
        : m_band(band)
        , m_width(width)
    {
    }

    void caption(const QString& name, const QString& value, double size = 12)
    {
        m_band.objects.push_back(salesText(name, 0, m_top, m_width, 7, value, size, true, false, TReportAlign::Center));
        m_top += 8;
    }
    void note(const QString& name, const QString& value)
    {
        m_band.objects.push_back(salesText(name, 0, m_top, m_width, 4, value, 6, false, false, TReportAlign::Right));
        m_top += 5;
    }
    // Adds two objects side by side, the label under the name with "Caption" appended and the
    // value under the name itself. The value gets what the label leaves of the width, so a wider
    // label shortens it.
    void line(const QString& name, const QString& label, const QString& value, double labelWidth = 40)
    {
        m_band.objects.push_back(salesText(name + QStringLiteral("Caption"), 0, m_top, labelWidth, 5, label, 8, true));
        m_band.objects.push_back(salesText(name, labelWidth, m_top, m_width - labelWidth, 5, value));
        m_top += 5.5;
    }
    // A party's name with its requisites: two lines where the page is too
    // narrow to hold them in one.
    void party(const QString& name, const QString& label, const QString& value)
    {
        // The step below follows the chosen height, so the next entry starts 9.5 mm lower on a
        // narrow page and 5.5 mm lower on a wide one.
        const double height = m_width < 200 ? 9 : 5;
        m_band.objects.push_back(salesText(name + QStringLiteral("Caption"), 0, m_top, 40, 5, label, 8, true));
        m_band.objects.push_back(salesText(name, 40, m_top, m_width - 40, height, value));
        m_top += height + 0.5;
    }
    void skip(double mm) { m_top += mm; }
    // The position reached plus 2 mm of space. It is meaningful only after the last entry is
    // written.
    double height() const { return m_top + 2; }

private:
    TReportBand& m_band;
    double m_width;
    double m_top = 0;
};

// Writes the head of one form through the writer; the order of the calls is the order on paper. A
// field used in a case must be one infoSql selects for that form: the bank fields exist for the
// invoice alone, and request exists for neither the invoice nor the request card.
void salesWriteHead(TSalesPrintForm form, TSalesHeadWriter& w)
{
    const QString number = QStringLiteral(" № ") + salesInfo("docNo") + QStringLiteral(" от ") + salesInfo("docDate");
    switch (form) {
    case TSalesPrintForm::Torg12:
        w.note(QStringLiteral("FormCode"),
               QStringLiteral("Унифицированная форма № ТОРГ-12. Утверждена постановлением Госкомстата России от "
                              "25.12.98 № 132. Форма по ОКУД 0330212"));
        // Consignor and consignee take the requisites with the shipping address, while supplier
        // and payer below take those with the legal one. The same two parties are therefore
        // printed twice, and their addresses may differ.
        w.party(QStringLiteral("Consignor"), QStringLiteral("Грузоотправитель:"), salesInfo("firmShipRequisites"));
        w.party(QStringLiteral("Consignee"), QStringLiteral("Грузополучатель:"), salesInfo("clientShipRequisites"));
        w.party(QStringLiteral("Supplier"), QStringLiteral("Поставщик:"), salesInfo("firmRequisites"));
        w.party(QStringLiteral("Payer"), QStringLiteral("Плательщик:"), salesInfo("clientRequisites"));
        w.line(QStringLiteral("Basis"), QStringLiteral("Основание:"), salesInfo("contract"));
        w.skip(3);
        w.caption(QStringLiteral("Caption"), QStringLiteral("ТОВАРНАЯ НАКЛАДНАЯ") + number);
        break;
    case TSalesPrintForm::SchetFactura:
        w.caption(QStringLiteral("Caption"), QStringLiteral("СЧЁТ-ФАКТУРА") + number);
        // Constant text: the dashes are printed as they stand, with no field behind them. The
        // labels on this form are long, so its lines pass a label width of 60 instead of 40.
        w.line(QStringLiteral("Correction"), QStringLiteral("ИСПРАВЛЕНИЕ №"), QStringLiteral("-- от --"), 60);
        w.line(QStringLiteral("Seller"), QStringLiteral("Продавец:"), salesInfo("firmName"), 60);
        w.line(QStringLiteral("SellerAddress"), QStringLiteral("Адрес:"), salesInfo("firmAddress"), 60);
        w.line(QStringLiteral("SellerInn"), QStringLiteral("ИНН/КПП продавца:"), salesInfo("firmInnKpp"), 60);
        w.line(QStringLiteral("Consignor"), QStringLiteral("Грузоотправитель и его адрес:"),
               salesInfo("firmShipParty"), 60);
        w.line(QStringLiteral("Consignee"), QStringLiteral("Грузополучатель и его адрес:"),
               salesInfo("clientShipParty"), 60);
        w.line(QStringLiteral("Payment"), QStringLiteral("К платёжно-расчётному документу"),
               QStringLiteral("№ ______ от ______"), 60);
        w.line(QStringLiteral("Buyer"), QStringLiteral("Покупатель:"), salesInfo("clientName"), 60);
        w.line(QStringLiteral("BuyerAddress"), QStringLiteral("Адрес:"), salesInfo("clientAddress"), 60);
        w.line(QStringLiteral("BuyerInn"), QStringLiteral("ИНН/КПП покупателя:"), salesInfo("clientInnKpp"), 60);
        w.line(QStringLiteral("Currency"), QStringLiteral("Валюта: наименование, код"), salesInfo("currency"), 60);
        break;
    case TSalesPrintForm::Invoice:
        // These four fields come from the bank account joined in infoSql and print empty when no
        // account is found.
        w.line(QStringLiteral("Bank"), QStringLiteral("Банк получателя:"), salesInfo("bank"));
        w.line(QStringLiteral("Bik"), QStringLiteral("БИК:"), salesInfo("bik"));
        w.line(QStringLiteral("CorrAccount"), QStringLiteral("Корр. счёт:"), salesInfo("corrAccount"));
        w.line(QStringLiteral("Account"), QStringLiteral("Расчётный счёт:"), salesInfo("accountNumber"));
        w.line(QStringLiteral("Recipient"), QStringLiteral("Получатель:"),
               salesInfo("firmName") + QStringLiteral(", ИНН/КПП ") + salesInfo("firmInnKpp"));
        w.skip(3);
        w.caption(QStringLiteral("Caption"), QStringLiteral("Счёт на оплату") + number);
        w.party(QStringLiteral("Supplier"), QStringLiteral("Поставщик:"), salesInfo("firmRequisites"));
        w.party(QStringLiteral("Buyer"), QStringLiteral("Покупатель:"), salesInfo("clientRequisites"));
        w.line(QStringLiteral("Basis"), QStringLiteral("Основание:"), salesInfo("contract"));
        break;
    case TSalesPrintForm::SaleCard:
    case TSalesPrintForm::RequestCard:
    case TSalesPrintForm::SaleReturnCard:
        // The caption is the report's own name, translated here because reportName returns it
        // untranslated.
        w.caption(QStringLiteral("Caption"), Translate(TSalesReports::reportName(form)) + number);
        w.party(QStringLiteral("Firm"), QStringLiteral("Организация:"), salesInfo("firmRequisites"));
        w.party(QStringLiteral("Client"), QStringLiteral("Контрагент:"), salesInfo("clientRequisites"));
        w.line(QStringLiteral("Contract"), QStringLiteral("Договор:"), salesInfo("contract"));
        w.line(QStringLiteral("Warehouse"), QStringLiteral("Склад:"), salesInfo("warehouse"));
        // On the request card the document is the request itself, and infoSql selects no request
        // field for it.
        if (form != TSalesPrintForm::RequestCard)
            w.line(QStringLiteral("Request"), QStringLiteral("Заявка покупателя:"), salesInfo("request"));
        w.line(QStringLiteral("Currency"), QStringLiteral("Валюта:"), salesInfo("currency"));
        break;
    }
}

// The totals under the lines, in the columns they sum.
TReportBand salesTotalsBand(TSalesPrintForm form, const std::vector<TSalesColumn>& columns, double goodsWidth)
{
    TReportBand b;
    b.kind = TReportBandKind::Footer;
    b.name = QStringLiteral("Totals");
    b.height = 6;
    double left = 0;
    double labelWidth = 0;
    // Walks the columns with the same widths as reportTemplate, so that each total lands exactly
    // under its column. goodsWidth must therefore be the value used there.
    for (const TSalesColumn& c : columns) {
        const double width = c.width > 0 ? c.width : goodsWidth;
        const QString name = QLatin1String(c.name);
        QString value;
        if (name == QLatin1String("Amount"))
            value = salesMoney("tbInfo", "total");
        else if (name == QLatin1String("Vat"))
            value = salesMoney("tbInfo", "ndsTotal");
        else if (name == QLatin1String("AmountNoVat"))
            value = salesMoney("tbInfo", "totalNoNds");
        // Until the first total is placed, each column without one pushes the label's right edge
        // on, so the label ends up spanning number, goods, unit, quantity and price. Once a total
        // is there the edge stays: the VAT rate column, which has no total, is just left blank.
        if (!value.isEmpty()) {
            b.objects.push_back(salesText(QStringLiteral("Total") + name, left, 0, width, 5, value, 8, true, true,
                                          TReportAlign::Right));
        } else if (b.objects.empty()) {
            labelWidth = left + width;
        }
        left += width;
    }
    const QString label
        = form == TSalesPrintForm::SchetFactura ? QStringLiteral("Всего к оплате") : QStringLiteral("Итого");
    // The label goes in after the loop, once its width is known. Adding it earlier would leave
    // b.objects non-empty and stop the loop from ever growing labelWidth.
    b.objects.insert(
        b.objects.begin(),
        salesText(QStringLiteral("TotalLabel"), 0, 0, labelWidth, 5, label, 8, true, false, TReportAlign::Right));
    return b;
}

// Fills the closing band: the VAT, the count and sum, the amount in words, the note on the three
// cards, then the signatures. It sets the band's height from what it wrote, so an entry added
// through the lambda makes the band grow by itself.
void salesWriteSummary(TSalesPrintForm form, TReportBand& b, double width)
{
    double top = 2;
    // Places a text across the full width and moves top past it with 1 mm between entries.
    // Starting from 2, the VAT stands at 2, the count at 8 and the words at 14; the words take 10
    // mm, so the next entry comes at 25.
    auto add = [&](const QString& name, const QString& value, double height = 5, bool bold = false) {
        b.objects.push_back(salesText(name, 0, top, width, height, value, 8, bold));
        top += height + 1;
    };
    const QString manager = QStringLiteral("____________ ") + salesInfo("generalManager");
    const QString accountant = QStringLiteral("____________ ") + salesInfo("accountantGeneral");
    add(QStringLiteral("Vat"), QStringLiteral("В том числе НДС: ") + salesMoney("tbInfo", "ndsTotal"));
    add(QStringLiteral("Count"),
        QStringLiteral("Всего наименований ") + salesInfo("lineCount") + QStringLiteral(", на сумму ")
            + salesMoney("tbInfo", "total") + QStringLiteral(" ") + salesInfo("currency"));
    add(QStringLiteral("Words"), salesWords(), 10, true);
    if (form == TSalesPrintForm::SaleCard || form == TSalesPrintForm::RequestCard
        || form == TSalesPrintForm::SaleReturnCard)
        add(QStringLiteral("Note"), QStringLiteral("Примечание: ") + salesInfo("note"));
    // Space for the signatures, set apart from the sums by 3 mm more.
    top += 3;
    switch (form) {
    case TSalesPrintForm::Torg12:
        add(QStringLiteral("Allowed"),
            QStringLiteral("Отпуск груза разрешил ") + salesInfo("generalManagerAppointment") + QStringLiteral(" ")
                + manager);
        add(QStringLiteral("Accountant"), QStringLiteral("Главный (старший) бухгалтер ") + accountant);
        add(QStringLiteral("Shipped"), QStringLiteral("Отпуск груза произвёл ____________"));
        add(QStringLiteral("Received"),
            QStringLiteral("Груз принял ____________   Груз получил грузополучатель "
                           "____________"));
        break;
    case TSalesPrintForm::SchetFactura:
        add(QStringLiteral("Manager"), QStringLiteral("Руководитель организации ") + manager);
        add(QStringLiteral("Accountant"), QStringLiteral("Главный бухгалтер ") + accountant);
        break;
    case TSalesPrintForm::Invoice:
        add(QStringLiteral("Manager"), QStringLiteral("Руководитель ") + manager);
        add(QStringLiteral("Accountant"), QStringLiteral("Бухгалтер ") + accountant);
        break;
    case TSalesPrintForm::SaleCard:
        add(QStringLiteral("Signatures"), QStringLiteral("Отпустил ____________   Получил ____________"));
        break;
    case TSalesPrintForm::RequestCard:
        add(QStringLiteral("Signatures"), QStringLiteral("Менеджер ____________   Покупатель ____________"));
        break;
    case TSalesPrintForm::SaleReturnCard:
        add(QStringLiteral("Signatures"), QStringLiteral("Сдал ____________   Принял ____________"));
        break;
    }
    // For the invoice the signatures start at 28 and top ends at 40, which gives a band of 42 mm.
    b.height = top + 2;
}

} // namespace

// Gives the fixed identifier of a form, which is never translated. The empty string at the end is
// reached only by a value with no case, so a new form needs a case here, in reportName and in the
// switches that write the head and the signatures.
QString TSalesReports::formName(TSalesPrintForm form)
{
    switch (form) {
    case TSalesPrintForm::Torg12:
        return QStringLiteral("frTORG12");
    case TSalesPrintForm::SchetFactura:
        return QStringLiteral("frSchetFactura");
    case TSalesPrintForm::SaleCard:
        return QStringLiteral("frDocSaleCard");
    case TSalesPrintForm::Invoice:
        return QStringLiteral("frInvoice");
    case TSalesPrintForm::RequestCard:
        return QStringLiteral("frDocRequestCard");
    case TSalesPrintForm::SaleReturnCard:
        return QStringLiteral("frDocSaleReturnCard");
    }
    return QString();
}

// Returns the Russian source text; report and the heads of the cards pass it through Translate
// themselves.
QString TSalesReports::reportName(TSalesPrintForm form)
{
    switch (form) {
    case TSalesPrintForm::Torg12:
        return QStringLiteral("Товарная накладная ТОРГ-12");
    case TSalesPrintForm::SchetFactura:
        return QStringLiteral("Счёт-фактура");
    case TSalesPrintForm::SaleCard:
        return QStringLiteral("Реализация товаров");
    case TSalesPrintForm::Invoice:
        return QStringLiteral("Счёт на оплату");
    case TSalesPrintForm::RequestCard:
        return QStringLiteral("Заявка покупателя");
    case TSalesPrintForm::SaleReturnCard:
        return QStringLiteral("Возврат от покупателя");
    }
    return QString();
}

// Builds the query for the document's single row, with every text field made non-null so that the
// expressions print blanks. The aliases are the contract with the head, totals and summary, which
// refer to them by name. It takes one parameter, the document's id.
QString TSalesReports::infoSql(TSalesPrintForm form)
{
    const TSalesDocumentTables t = salesDocumentTables(form);
    // The tail of a subquery tied to the outer Main row. The total, the VAT and the line count all
    // reuse it, so they are taken over the same lines.
    const QString lines
        = QStringLiteral(" from %1 D where D.%2 = Main.id").arg(QLatin1String(t.lines), QLatin1String(t.link));
    // A posted document prints the amount the server worked out; an
    // unposted one the sum of what its lines hold.
    const QString total = QStringLiteral("case when Main.isActual = 1 then Main.amount else "
                                         "coalesce((select cast(sum(D.amount) as numeric(15, 2))")
        + lines + QStringLiteral("), 0) end");
    // The VAT is summed from the lines whether the document is posted or not. A line without VAT
    // counts as 0, and a document without lines gives 0 and not null. The net total is the total
    // less this sum: 120 with 20 of VAT gives 100.
    const QString vat
        = QStringLiteral("coalesce((select sum(coalesce(D.ndsAmount, 0))") + lines + QStringLiteral("), 0)");
    QString sql = QStringLiteral("select Main.id, coalesce(Main.docNo, '') as docNo, ")
        + salesDateSql(QStringLiteral("Main.docDt")) + QStringLiteral(" as docDate, ") + salesNameSql("F")
        + QStringLiteral(" as firmName, ") + salesRequisitesSql("F", salesLegalAddressSql("F"))
        + QStringLiteral(" as firmRequisites, ") + salesRequisitesSql("F", salesShipAddressSql("F"))
        + QStringLiteral(" as firmShipRequisites, ") + salesInnKppSql("F")
        + QStringLiteral(" as firmInnKpp, ") + salesShipPartySql("F") + QStringLiteral(" as firmShipParty, ")
        + QStringLiteral("coalesce(F.legalAddress, '') as firmAddress, "
                         "coalesce(F.generalManager, '') as "
                         "generalManager, coalesce(nullif(trim(F.generalManagerAppointment), "
                         "''), 'Руководитель') as generalManagerAppointment, "
                         "coalesce(F.accountantGeneral, '') as accountantGeneral, ")
        + salesNameSql("C") + QStringLiteral(" as clientName, ") + salesRequisitesSql("C", salesLegalAddressSql("C"))
        + QStringLiteral(" as clientRequisites, ") + salesRequisitesSql("C", salesShipAddressSql("C"))
        + QStringLiteral(" as clientShipRequisites, ") + salesInnKppSql("C")
        + QStringLiteral(" as clientInnKpp, ") + salesShipPartySql("C") + QStringLiteral(" as clientShipParty, ")
        + QStringLiteral("coalesce(C.legalAddress, '') as clientAddress, coalesce(K.name, '') as contract, "
                         "coalesce(W.name, '') as "
                         "warehouse, coalesce(Cur.name, '') as currency, coalesce(Main.note, '') as note, "
                         "(select count(*)")
        + lines + QStringLiteral(") as lineCount, ") + total + QStringLiteral(" as total, ") + vat
        + QStringLiteral(" as ndsTotal, ") + total + QStringLiteral(" - ") + vat + QStringLiteral(" as totalNoNds");
    // Stays empty for the request card, which needs neither the bank account nor a link to a
    // request.
    QString joins;
    if (form == TSalesPrintForm::Invoice) {
        // The request's own account, else the firm's main one.
        sql += QStringLiteral(", coalesce(B.name, '') as bank, coalesce(B.bik, '') as bik, coalesce(B.corrAccount, '') "
                              "as corrAccount, coalesce(A.accountNumber, '') as accountNumber");
        // Among the firm's accounts that are not deleted, the main one sorts first and the lowest
        // id breaks ties: of accounts 5 and 8 with 8 marked main, 8 is taken; with neither marked,
        // 5. The bank is joined through the account, so its join has to come second.
        joins
            = QStringLiteral(" left join tbBankAccount A on A.id = coalesce(Main.bankAccount_id, (select first 1 X.id "
                             "from tbBankAccount X where X.firm_id = Main.firm_id and X.isDeleted = 0 order by "
                             "X.isMain desc, X.id)) left join tbBank B on B.id = A.bank_id");
    } else if (form != TSalesPrintForm::RequestCard) {
        // Without a linked request the joined row is null, the concatenation becomes null and
        // coalesce leaves the field empty, so no stray " от " is printed.
        sql += QStringLiteral(", coalesce(R.docNo || ' от ' || ") + salesDateSql(QStringLiteral("R.docDt"))
            + QStringLiteral(", '') as request");
        joins = QStringLiteral(" left join tbDocRequest R on R.id = Main.docRequest_id");
    }
    // The joins are left joins, so a document with no contract, warehouse or currency still
    // returns its row; an inner join would make the whole head vanish. The extra joins go between
    // these and the WHERE, where SQL expects them.
    return sql
        + QStringLiteral(" from %1 Main left join tbFirm F on F.id = Main.firm_id left join tbClient C on C.id = "
                         "Main.client_id left join tbContract K on K.id = Main.contract_id left join tbWarehouse "
                         "W on W.id = Main.warehouse_id left join tbCurrency Cur on Cur.id = Main.currency_id")
              .arg(QLatin1String(t.header))
        + joins + QStringLiteral(" where Main.id = ?");
}

// Builds the query for the lines. The number is not stored but counted, as the lines of the same
// document with an id up to this one: ids 11, 14 and 20 print as 1, 2 and 3. The order by id has
// to stay in step with that count, or the numbers would come out mixed. A line with no VAT rate
// prints "без НДС", and missing VAT counts as 0 in the net amount.
QString TSalesReports::linesSql(TSalesPrintForm form)
{
    const TSalesDocumentTables t = salesDocumentTables(form);
    return QStringLiteral("select (select count(*) from %1 X where X.%2 = D.%2 and X.id <= D.id) as lineNo, "
                          "coalesce(N.name, '') as nomenclature, coalesce(U.name, '') as unit, D.quantity, D.price, "
                          "D.amount, coalesce(D.ndsAmount, 0) as ndsAmount, D.amount - coalesce(D.ndsAmount, 0) as "
                          "amountNoNds, coalesce(V.name, 'без НДС') as ndsRate from %1 D left join tbNomenclature N on "
                          "N.id = D.nomenclature_id left join tbOKEI U on U.id = D.okei_id left join tbNDSRate V on "
                          "V.id = D.ndsRate_id where D.%2 = ? order by D.id")
        .arg(QLatin1String(t.lines), QLatin1String(t.link));
}

// Assembles the template: first the variable and the queries, then one page with its bands. Bands
// are pushed onto the page by value, so each has to be complete, height included, before it is
// added; later changes to the local variable would not reach the page.
TReportTemplate TSalesReports::reportTemplate(TSalesPrintForm form)
{
    TReportTemplate t;
    // Takes the document's id from the data set named table. The queries do not use that
    // expression directly; their parameter refers to this variable as <ID>.
    t.variables.push_back({QStringLiteral("ID"), QStringLiteral("<table.\"id\">")});
    // Each query has a single question mark, in its WHERE, and gets this one integer parameter for
    // it. A second mark in either SQL text would need another entry in params.
    auto query = [&](const char* name, const QString& sql) {
        TReportQueryDef q;
        q.name = QLatin1String(name);
        q.sql = sql;
        q.params = {{QStringLiteral("ID"), int(TFieldType::Integer), QStringLiteral("<ID>")}};
        t.queries.push_back(q);
    };
    query("tbInfo", infoSql(form));
    query("tbLines", linesSql(form));

    TReportPage page;
    // Only the size is changed; the other forms keep the defaults of TReportPage, and the margins
    // stay the same for both.
    if (salesIsLandscape(form)) {
        page.width = 297;
        page.height = 210;
    }
    // The printable width, which the head, the table, the summary and the page number all share.
    const double width = page.width - page.leftMargin - page.rightMargin;

    // A data band over tbInfo, which has one row, so the head is printed once.
    TReportBand head;
    head.kind = TReportBandKind::MasterData;
    head.name = QStringLiteral("Head");
    head.dataSet = QStringLiteral("tbInfo");
    TSalesHeadWriter writer(head, width);
    salesWriteHead(form, writer);
    // Read after salesWriteHead has run, since before that the writer would report just its 2 mm
    // of bottom space.
    head.height = writer.height();
    page.bands.push_back(head);

    const std::vector<TSalesColumn> columns = salesLineColumns(form);
    double fixed = 0;
    for (const TSalesColumn& c : columns)
        fixed += c.width;
    // The goods column's width of 0 adds nothing to the sum, so this is exactly what it has to
    // fill. It must come out positive, which limits how wide the fixed columns may be.
    const double goodsWidth = width - fixed;

    TReportBand header;
    header.kind = TReportBandKind::Header;
    header.name = QStringLiteral("LinesHeader");
    header.height = 10;
    TReportBand lines;
    lines.kind = TReportBandKind::MasterData;
    lines.name = QStringLiteral("Lines");
    lines.dataSet = QStringLiteral("tbLines");
    lines.height = 5;
    double left = 0;
    // Builds heading and cell of a column in one pass with the same left edge and width, so the
    // two cannot drift apart. The heading's name gets an "H" in front to differ from the cell's.
    for (const TSalesColumn& c : columns) {
        const double w = c.width > 0 ? c.width : goodsWidth;
        const QString name = QLatin1String(c.name);
        header.objects.push_back(
            salesText(QStringLiteral("H") + name, left, 0, w, 10, c.caption, 7, true, true, TReportAlign::Center));
        TReportText cell = salesText(name, left, 0, w, 5, c.value, 8, false, true, c.align);
        // The row is a fixed 5 mm high, so a long goods name is kept on one line instead of
        // wrapping past the frame.
        cell.wordWrap = false;
        lines.objects.push_back(cell);
        left += w;
    }
    // The bands are added in printing order: the column headings, the lines, then the totals, with
    // the same columns and goods width handed on to salesTotalsBand.
    page.bands.push_back(header);
    page.bands.push_back(lines);
    page.bands.push_back(salesTotalsBand(form, columns, goodsWidth));

    TReportBand summary;
    summary.kind = TReportBandKind::ReportSummary;
    summary.name = QStringLiteral("Summary");
    // The summary sets its own height, unlike the bands above whose heights are given here.
    salesWriteSummary(form, summary, width);
    page.bands.push_back(summary);

    TReportBand footer;
    footer.kind = TReportBandKind::PageFooter;
    footer.name = QStringLiteral("PageFooter");
    footer.height = 6;
    footer.objects.push_back(salesText(QStringLiteral("PageNo"), 0, 0, width, 5,
                                       QStringLiteral("Страница [Page] из [TotalPages]"), 7, false, false,
                                       TReportAlign::Right));
    page.bands.push_back(footer);

    t.pages.push_back(page);
    return t;
}

// Builds a new report on every call, so callers can change or run one without touching another.
// Nothing is queried here by this code itself; it sets the template and the translated name.
std::shared_ptr<TReport> TSalesReports::report(TSalesPrintForm form)
{
    auto report = std::make_shared<TReport>();
    report->setTemplate(reportTemplate(form));
    report->name = Translate(reportName(form));
    return report;
}

} // namespace zx
