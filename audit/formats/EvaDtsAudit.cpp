/*
 * Turns a stored EVA-DTS audit into a formatted sheet. The text is decoded and parsed into a
 * report, and a writer object then goes through the blocks from top to bottom, each picking its
 * own segments out of the report lines. The blocks share a running row number, a product list and
 * two flags about the price-list counters. Their order therefore matters: the price-list table
 * decides whether product statistics are written, and the closing list of other elements asks
 * whether that table took its lines. The trailer verdict comes last and goes into the title row.
 */
#include "audit/formats/EvaDtsAudit.h"

#include "audit/formats/AuditSheet.h"
#include "audit/formats/DTSProtocol.h"
#include "audit/formats/DtsReport.h"
#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <vector>

namespace zx {

// "7" gets two blanks in front and "42" gets one, so both compare lower than "100" as text. An id
// that is no integer, such as "A1", and an id of three or more characters come back unchanged.
// Filling a product list and searching it must both go through this key, or the search misses.
QString EvaDtsProductKey(const QString& productId)
{
    // The test asks whether a number could be read at all, so the id "0" is padded like the
    // others.
    if (DtsToInt(productId) && productId.size() < 3)
        return QString(3 - productId.size(), QLatin1Char(' ')) + productId;
    return productId;
}

namespace {

constexpr int kEvaWhite = 1;
constexpr int kEvaBlue = 36;
constexpr int kEvaRed = 2;
// The header block puts its values in this same column, but from row 1 down, so the verdict in row
// 0 meets none of them.
constexpr int kEvaTrailerColumn = 2;
constexpr auto kEvaGeneral = TAuditAlign::General;
constexpr auto kEvaCenter = TAuditAlign::Center;

// Reads one letter of the four-letter edge codes used throughout the writer. The tables use the
// letters in the order left, top, right, bottom: "tmmm" is a cell with a thin left edge and medium
// edges on the other sides.
TAuditEdge evaDtsEdge(char c)
{
    switch (c) {
    case 't': return TAuditEdge::Thin;
    case 'm': return TAuditEdge::Medium;
    case 'n': return TAuditEdge::None;
    // The letter d used in the codes has no case of its own and ends up here, as does any unknown
    // letter.
    default: return TAuditEdge::Default;
    }
}

// The Russian caption itself is the text handed to Translate, so rewording a caption also changes
// what is looked up.
QString evaTr(const char* text)
{
    return Translate(QString::fromUtf8(text));
}

// A list of texts kept sorted without regard to case and without duplicates;
// the price lists 1, 10 and 2 come in that order.
class EvaDtsSortedTexts {
public:
    void add(const QString& s) { m_items.push_back(s); }
    // Sorts what was added; called once after a pass, also after an error.
    void seal()
    {
        // The stable sort keeps texts that differ only in case in the order they were added, and
        // unique then keeps the first of them: "a1" followed by "A1" leaves "a1".
        std::stable_sort(m_items.begin(), m_items.end(), less);
        m_items.erase(std::unique(m_items.begin(), m_items.end(),
                                  [](const QString& a, const QString& b) {
                                      return a.compare(b, Qt::CaseInsensitive) == 0;
                                  }),
                      m_items.end());
    }
    // A binary search, so it is valid only after seal(). The result serves as a row or column
    // offset in the tables; -1 means the text is not in the list.
    int indexOf(const QString& s) const
    {
        const auto it = std::lower_bound(m_items.begin(), m_items.end(), s, less);
        return it != m_items.end() && it->compare(s, Qt::CaseInsensitive) == 0 ? int(it - m_items.begin()) : -1;
    }
    int size() const { return int(m_items.size()); }
    bool empty() const { return m_items.empty(); }
    const QString& at(int i) const { return m_items[size_t(i)]; }
    void clear() { m_items.clear(); }

private:
    // Sorting, removing duplicates and searching must agree on this case-blind order; a change in
    // one of them alone would make indexOf miss entries.
    static bool less(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; }
    std::vector<QString> m_items;
};

// Fills a short line up with empty fields, so that a table can read every column it needs from a
// line that was cut short. Extra fields stay. Fields are read by numbers that start at 1.
TDtsLine evaDtsPadded(const QString& line, int count)
{
    TDtsLine d = SplitDtsLine(line);
    while (d.fields.size() < count)
        d.fields.append(QString());
    return d;
}

// Writes one sheet in a single run(). It owns neither the sheet nor its sources and keeps only
// references, so all four must outlive it. The row, the flags and the product list carry over from
// block to block and are not reset, which is why an object serves one run.
class EvaDtsWriter {
public:
    EvaDtsWriter(TAuditSheet& sheet, const TDtsReport& report, const TDTSProtocol& dictionary,
                 const TEvaDtsAudit& audit)
        : s(sheet), rep(report), dict(dictionary), a(audit)
    {
    }

    // Each block begins from the row its predecessor left. The statistics have to follow the price
    // lists, because the condition between them reads what salesByPriceList() found, and others()
    // has to come after both.
    void run()
    {
        header();
        financial();
        bills();
        coins();
        tubes();
        salesByPriceList();
        // Some machines write their price lists without counts and keep the
        // counts in the product statistics only.
        if (products.empty() || !la1Counted)
            salesStatistics();
        others();
        trailer();
    }

private:
    // Nearly all cells pass through here and get the wholeNumber mark; the title and the trailer
    // text are set through cellAt and do without it. The cell is returned so that bold() and
    // caption() can change its style afterwards.
    TAuditCell& put(int col, int row, const QString& text, const char* edges, int fill, TAuditAlign align)
    {
        TAuditCell& c = s.setCell(col, row, text, evaDtsEdge(edges[0]), evaDtsEdge(edges[1]), evaDtsEdge(edges[2]),
                                  evaDtsEdge(edges[3]), fill, align);
        c.style.wholeNumber = true;
        return c;
    }
    TAuditCell& bold(TAuditCell& c)
    {
        c.style.bold = true;
        return c;
    }
    void caption(int row, const char* text)
    {
        TAuditCell& c = put(0, row, evaTr(text), "dddd", kEvaWhite, kEvaGeneral);
        c.style.bold = true;
        c.style.fontSize = 12;
        c.style.fontColor = 22;
    }
    // Changes only the bottom edge of cells that already stand, both end columns included. It has
    // to run after the rows are written, since put() sets all four edges again.
    void bottomMedium(int row, int fromCol, int toCol)
    {
        for (int c = fromCol; c <= toCol; ++c)
            s.cellAt(c, row).style.bottom = TAuditEdge::Medium;
    }
    QString el(const char* name) const { return getDtsElement(rep, QString::fromLatin1(name)); }
    // The prefixes normally include the star that ends the segment name, so "CA1*" would not match
    // a CA11 line.
    bool starts(int i, const char* prefix) const { return DtsLineStartsWith(rep.line(i), QLatin1StringView(prefix)); }

    // Title in row 0, then one row for each label. The code and the date always get a row; the
    // point, the reason and the decimal point only when they are filled, so the blocks below have
    // no fixed row numbers.
    void header()
    {
        TAuditCell& title = s.cellAt(0, 0);
        title.text = el("ID102");
        title.style.fontSize = 12;
        title.style.bold = true;
        title.style.underline = true;
        title.style.fontColor = 22;
        row = 0;
        // Steps to the next row before writing, so the first label lands in row 1 under the title.
        const auto label = [&](const char* text, const QString& value, TAuditAlign align = kEvaGeneral) {
            ++row;
            put(0, row, evaTr(text), "ddnd", kEvaWhite, kEvaGeneral);
            put(2, row, value, "dddd", kEvaWhite, align);
        };
        label("Код ТА", NormaliseMachineCode(el("MA101"), el("ID101")));
        // An invalid date leaves the value empty but keeps its label row.
        label("Дата и время",
              a.auditDt.isValid() ? a.auditDt.toString(QStringLiteral("dd.MM.yyyy hh:mm")) : QString());
        if (!a.point.isEmpty())
            label("Торговая точка", a.point);
        if (!a.auditReason.isEmpty())
            label("Причина аудита", a.auditReason);
        const QString decimalPoint = el("ID401");
        if (!decimalPoint.isEmpty())
            label("Положение десятичной точки", decimalPoint, TAuditAlign::Left);
        // Leaves one empty row before the caption. With only the two fixed labels row is 2 here
        // and the caption goes to row 4; with all five labels it goes to row 7.
        row += 2;
        caption(row, "ФИНАНСОВЫЙ АУДИТ");
    }

    // A fixed table: every line is written, with empty cells where the report has no such element.
    // Adding a line to the array is enough to add a row, as the blocks below count from where this
    // one ends.
    void financial()
    {
        struct Line {
            const char* caption;
            const char* resettable;
            // A second element to try when the first is empty, or null when there is none. The
            // banknote sum has one in both columns: CA304 stands in for CA309 and CA308 for CA310.
            const char* resettableElse;
            const char* total;
            const char* totalElse;
        };
        static const Line lines[] = {
            {"Сумма продаж за наличные деньги", "CA203", nullptr, "CA201", nullptr},
            {"Количество продаж за наличные деньги", "CA204", nullptr, "CA202", nullptr},
            {"Сумма поступившей наличности", "CA301", nullptr, "CA305", nullptr},
            {"Сумма наличности, поступившей в сейф", "CA302", nullptr, "CA306", nullptr},
            {"Сумма монет, поступивших в бункер сдачи", "CA303", nullptr, "CA307", nullptr},
            {"Сумма поступивших банкнот", "CA309", "CA304", "CA310", "CA308"},
            {"Сумма выданной наличности", "CA401", nullptr, "CA403", nullptr},
            {"Сумма изъятой в ручном режиме наличности", "CA402", nullptr, "CA404", nullptr},
            {"Сумма наличных скидок", "CA701", nullptr, "CA702", nullptr},
            {"Количество наличных скидок", "CA703", nullptr, "CA704", nullptr},
            {"Сумма наличных наценок", "CA705", nullptr, "CA706", nullptr},
            {"Количество наличных наценок", "CA707", nullptr, "CA708", nullptr},
            {"Сумма поступлений на карты", "DA402", nullptr, "DA401", nullptr},
            {"Сумма списаний с карт", "DA302", nullptr, "DA301", nullptr},
            {"Переплата", "CA801", nullptr, "CA802", nullptr},
            {"Сумма продаж в режиме \"Нет сдачи\"", "CA901", nullptr, "CA902", nullptr},
            {"Сумма, вручную загруженная в бункер сдачи", "CA1001", nullptr, "CA1002", nullptr},
            {"Сумма оплачиваемых продаж", "VA103", nullptr, "VA101", nullptr},
            {"Количество оплачиваемых продаж", "VA104", nullptr, "VA102", nullptr},
            {"Сумма скидок", "VA107", nullptr, "VA105", nullptr},
            {"Количество скидок", "VA108", nullptr, "VA106", nullptr},
            {"Сумма наценок", "VA112", nullptr, "VA110", nullptr},
            {"Количество наценок", "VA111", nullptr, "VA109", nullptr},
            {"Сумма тестов", "VA203", nullptr, "VA201", nullptr},
            {"Количество тестов", "VA204", nullptr, "VA202", nullptr},
            {"Сумма наличных денег, потраченных на тесты", "VA206", nullptr, "VA205", nullptr},
            {"Сумма бесплатных продаж", "VA303", nullptr, "VA301", nullptr},
            {"Количество бесплатных продаж", "VA304", nullptr, "VA302", nullptr},
            {"Сумма банкнот, поступивших в ресайклер", "CA311", nullptr, "CA312", nullptr},
            {"Сумма банкнот, выданных ресайклером", "CA405", nullptr, "CA408", nullptr},
            {"Загружено банкнот в ресайклер", "CA1003", nullptr, "CA1004", nullptr},
            {"Извлечено банкнот из ресайклера", "CA406", nullptr, "CA409", nullptr},
        };
        ++row;
        put(0, row, evaTr("Параметр"), "mmmm", kEvaBlue, kEvaGeneral);
        for (int c = 1; c <= 3; ++c)
            put(c, row, QString(), "nmnm", kEvaBlue, kEvaGeneral);
        put(4, row, evaTr("Сбрасываемый"), "mmmm", kEvaBlue, kEvaCenter);
        put(5, row, evaTr("Несбрасыв."), "tmmm", kEvaBlue, kEvaCenter);
        // Only an empty text leads to the second element. A "0" is a value and is shown as it is.
        const auto value = [&](const char* name, const char* orElse) {
            const QString v = el(name);
            return v.isEmpty() && orElse ? el(orElse) : v;
        };
        bool first = true;
        for (const Line& l : lines) {
            ++row;
            // The first line repeats the medium bottom edge of the heading as its own top edge;
            // the others are divided by thin lines.
            const char top = first ? 'm' : 't';
            first = false;
            const char edgesMain[] = {'m', top, 'n', 'm', 0};
            const char edgesGap[] = {'n', top, 'n', 'm', 0};
            const char edgesLast[] = {'t', top, 'm', 'm', 0};
            put(0, row, evaTr(l.caption), edgesMain, kEvaWhite, kEvaGeneral);
            for (int c = 1; c <= 3; ++c)
                put(c, row, QString(), edgesGap, kEvaWhite, kEvaGeneral);
            put(4, row, value(l.resettable, l.resettableElse), edgesMain, kEvaWhite, kEvaCenter);
            put(5, row, value(l.total, l.totalElse), edgesLast, kEvaWhite, kEvaCenter);
        }
        ++row; // E, the row after the table
    }

    // The rows go in first and the headings afterwards, because only the scan tells whether there
    // are any bills. Counted from e, the caption is at e + 2, the two heading rows at e + 3 and e
    // + 4, and the first bill at e + 5.
    void bills()
    {
        const int e = row;
        // This is set before the scan, so a report without CA14 lines also hands e + 5 to the next
        // block.
        row = e + 5;
        int written = 0;
        for (int i = 0; i < rep.count(); ++i) {
            if (!starts(i, "CA14*"))
                continue;
            const TDtsLine d = evaDtsPadded(rep.line(i), 5);
            put(0, row, d.field(1), "mtmm", kEvaBlue, kEvaCenter);
            // The line gives both resettable counts first and then both running totals, while the
            // sheet pairs them by meaning. Fields 2 and 4 thus become the checked bills in columns
            // 1 and 2, and fields 3 and 5 the accepted bills in columns 3 and 4.
            put(1, row, d.field(2), "mttt", kEvaWhite, kEvaCenter);
            put(2, row, d.field(4), "ttmt", kEvaWhite, kEvaCenter);
            put(3, row, d.field(3), "mttt", kEvaWhite, kEvaCenter);
            put(4, row, d.field(5), "ttmt", kEvaWhite, kEvaCenter);
            ++row;
            ++written;
        }
        if (!written)
            return;
        caption(e + 2, "БАНКНОТЫ");
        put(0, e + 3, QString(), "mmmn", kEvaBlue, kEvaGeneral);
        bold(put(1, e + 3, evaTr("Кол-во проверенных банкнот"), "mmnm", kEvaBlue, kEvaGeneral));
        put(2, e + 3, QString(), "nmnm", kEvaBlue, kEvaGeneral);
        bold(put(3, e + 3, evaTr("Кол-во принятых банкнот"), "mmmm", kEvaBlue, kEvaGeneral));
        put(4, e + 3, QString(), "nmmm", kEvaBlue, kEvaGeneral);
        bold(put(0, e + 4, evaTr("Номинал"), "mnmm", kEvaBlue, kEvaCenter));
        put(1, e + 4, evaTr("Сбрасываемый"), "mmtm", kEvaBlue, kEvaGeneral);
        put(3, e + 4, evaTr("Сбрасываемый"), "mmtm", kEvaBlue, kEvaGeneral);
        put(2, e + 4, evaTr("Несбрасыв."), "tmtm", kEvaBlue, kEvaGeneral);
        put(4, e + 4, evaTr("Несбрасыв."), "tmmm", kEvaBlue, kEvaGeneral);
        bottomMedium(row - 1, 0, 4);
    }

    // Works like bills(), with three pairs of columns in place of two. It moves row only when a
    // table was written, so without coins the next block starts where this one would have.
    void coins()
    {
        if (el("CA1101").isEmpty())
            return;
        const int j = row;
        // Rows j + 1 to j + 3 are kept free for the caption and the two heading rows, which are
        // written after the scan.
        int r = j + 4;
        for (int i = 0; i < rep.count(); ++i) {
            if (!starts(i, "CA11*"))
                continue;
            const TDtsLine d = evaDtsPadded(rep.line(i), 7);
            put(0, r, d.field(1), "mtmm", kEvaBlue, kEvaCenter);
            // Indexed by sheet column, with entry 0 unused because the denomination is written
            // separately. Fields 2, 3, 4 are the resettable counts and 5, 6, 7 their totals, so
            // column 1 takes field 2 and column 2 takes field 5. Odd columns are therefore always
            // the resettable ones.
            static const int fieldOfColumn[] = {0, 2, 5, 3, 6, 4, 7};
            for (int c = 1; c <= 6; ++c)
                put(c, r, d.field(fieldOfColumn[c]), c % 2 ? "mttt" : "ttmt", kEvaWhite, kEvaCenter);
            ++r;
        }
        if (r == j + 4)
            return;
        caption(j + 1, "МОНЕТЫ");
        put(0, j + 2, QString(), "mmmn", kEvaBlue, kEvaGeneral);
        bold(put(1, j + 2, evaTr("Кол-во принятых монет"), "mmnm", kEvaBlue, kEvaGeneral));
        bold(put(3, j + 2, evaTr("Отправлено в сейф"), "mmmm", kEvaBlue, kEvaGeneral));
        bold(put(5, j + 2, evaTr("Отправл. в бункер сдачи"), "mmmm", kEvaBlue, kEvaGeneral));
        put(2, j + 2, QString(), "nmnm", kEvaBlue, kEvaGeneral);
        put(4, j + 2, QString(), "nmmm", kEvaBlue, kEvaGeneral);
        put(6, j + 2, QString(), "nmmm", kEvaBlue, kEvaGeneral);
        bold(put(0, j + 3, evaTr("Номинал"), "mnmm", kEvaBlue, kEvaCenter));
        for (int c = 1; c <= 5; c += 2)
            put(c, j + 3, evaTr("Сбрасываемый"), "mmtm", kEvaBlue, kEvaGeneral);
        put(2, j + 3, evaTr("Несбрасыв."), "tmtm", kEvaBlue, kEvaGeneral);
        put(4, j + 3, evaTr("Несбрасыв."), "tmmm", kEvaBlue, kEvaGeneral);
        put(6, j + 3, evaTr("Несбрасыв."), "tmmm", kEvaBlue, kEvaGeneral);
        bottomMedium(r - 1, 0, 6);
        row = r;
    }

    // Chooses between two forms. If CA1703 is filled, each CA17 line becomes a row with value,
    // count and product; otherwise the sum in CA1501 is shown, with counts by coin type if there
    // are any. With neither, nothing is written and row stays put.
    void tubes()
    {
        const QString inTubes = el("CA1501");
        // Used by both forms, so the sum looks the same in each; the caller passes the row already
        // advanced.
        const auto sumRow = [&](int r) {
            put(0, r, evaTr("Сумма в бункере сдачи"), "ddnd", kEvaWhite, kEvaGeneral);
            put(2, r, inTubes, "dddd", kEvaWhite, kEvaGeneral);
        };
        if (!el("CA1703").isEmpty()) {
            int r = row + 1;
            caption(r, "БУНКЕР СДАЧИ");
            if (!inTubes.isEmpty())
                sumRow(++r);
            ++r;
            put(0, r, evaTr("Достоинство"), "mmtt", kEvaBlue, kEvaGeneral);
            put(1, r, evaTr("Количество"), "tmmt", kEvaBlue, kEvaGeneral);
            put(2, r, evaTr("Сумма"), "tmmt", kEvaBlue, kEvaGeneral);
            qint64 count = 0, amount = 0;
            for (int i = 0; i < rep.count(); ++i) {
                if (!starts(i, "CA17*"))
                    continue;
                const TDtsLine d = SplitDtsLine(rep.line(i));
                // Tubes of large coins filled high overflow 32 bits in the product.
                const qint64 value = DtsToInt(d.field(2)).value_or(0);
                const qint64 n = DtsToInt(d.field(3)).value_or(0);
                ++r;
                put(0, r, d.field(2), "mttt", kEvaBlue, kEvaCenter);
                put(1, r, d.field(3), "ttmt", kEvaWhite, kEvaGeneral);
                put(2, r, QString::number(value * n), "ttmt", kEvaWhite, kEvaGeneral);
                // Two tubes with 20 coins of 100 and 10 coins of 500 give a count of 30 and an
                // amount of 2000 + 5000 = 7000.
                count += n;
                amount += value * n;
            }
            ++r;
            put(0, r, evaTr("Итого"), "mmtt", kEvaBlue, kEvaGeneral);
            put(1, r, QString::number(count), "tmmt", kEvaBlue, kEvaGeneral);
            put(2, r, QString::number(amount), "tmmt", kEvaBlue, kEvaGeneral);
            row = r + 1;
        } else if (!inTubes.isEmpty()) {
            int r = row + 1;
            caption(r, "БУНКЕР СДАЧИ");
            sumRow(++r);
            std::array<QString, 8> types;
            bool any = false;
            for (int i = 0; i < 8; ++i) {
                // Coin types 0 to 7 are elements CA1503 to CA1510: i = 0 gives "03" and i = 7
                // gives "10". Trimming makes a field of blanks count as empty, so it neither opens
                // the table nor reaches the conversion below.
                types[size_t(i)] = getDtsElement(rep, QStringLiteral("CA15%1").arg(3 + i, 2, 10, QLatin1Char('0'))).trimmed();
                any = any || !types[size_t(i)].isEmpty();
            }
            if (any) {
                ++r;
                put(0, r, evaTr("Тип монет"), "mmtt", kEvaBlue, kEvaGeneral);
                put(1, r, evaTr("Количество"), "tmmt", kEvaBlue, kEvaGeneral);
                qint64 sum = 0;
                for (int i = 0; i < 8; ++i) {
                    const QString& v = types[size_t(i)];
                    if (v.isEmpty())
                        continue;
                    ++r;
                    // The type number is the position in CA15, so skipping an empty type leaves a
                    // gap in the numbers and does not shift the later ones.
                    put(0, r, QString::number(i), "mttt", kEvaWhite, kEvaGeneral);
                    put(1, r, v, "ttmt", kEvaWhite, kEvaGeneral);
                    sum += DtsToIntOrThrow(v); // stops the whole sheet, the row above stays
                }
                ++r;
                put(0, r, evaTr("Итого"), "mmtt", kEvaBlue, kEvaGeneral);
                put(1, r, QString::number(sum), "tmmt", kEvaBlue, kEvaGeneral);
            }
            row = r + 2;
        }
    }

    // Goes over the LA1 lines twice. The first pass collects the price lists and products, which
    // fixes the size and order of the table; the second puts each line into the cells found by
    // searching those lists. Unreadable numbers end this block only, and others() then lists the
    // LA1 lines by element name.
    void salesByPriceList()
    {
        if (a.model.ignore_LA1) {
            // The flag makes others() show the LA1 lines, and the product list left empty makes
            // run() turn to the statistics.
            la1Skipped = true;
            return;
        }
        EvaDtsSortedTexts lists;
        const int k = row;
        bool started = false;
        try {
            try {
                for (int i = 0; i < rep.count(); ++i) {
                    if (!starts(i, "LA1*"))
                        continue;
                    const TDtsLine d = SplitDtsLine(rep.line(i));
                    const QString id = d.field(2);
                    // Ids that the machine model cannot map to a cell get no row.
                    if (productToCell(id, a.model).kind == TCellKind::None)
                        continue;
                    // The number goes through an integer and back, so a list has one spelling as
                    // its key; the second pass must build the key in the same way. The list is
                    // added before the product, so if there are products there is at least one
                    // list.
                    lists.add(QString::number(DtsToIntOrThrow(d.field(1))));
                    products.add(EvaDtsProductKey(id));
                }
            } catch (...) {
                // run() looks at products even when this pass fails, so both lists are put in
                // order before the error goes on to the outer handler.
                lists.seal();
                products.seal();
                throw;
            }
            lists.seal();
            products.seal();
            if (products.empty())
                return;

            // From here on cells are written, and the error handler must reserve their rows.
            started = true;
            const int n = products.size();
            QSet<int> counted; // products with a count in some price list
            caption(k + 1, "СЧЕТЧИКИ ПРОДАЖ");
            const int d = k + 2;
            productColumn(d);
            for (int j = 0; j < lists.size(); ++j) {
                // Each price list takes three columns after the product column: list 0 has columns
                // 1 to 3, list 1 has columns 4 to 6. The list name goes in the middle one.
                const int c = 3 * j + 1;
                put(c, d, QString(), "mmnm", kEvaBlue, kEvaGeneral);
                bold(put(c + 1, d, priceListName(lists.at(j).toInt(), a.model), "nmnm", kEvaBlue, kEvaCenter));
                put(c + 2, d, QString(), "nmmm", kEvaBlue, kEvaGeneral);
                put(c, d + 1, evaTr("Цена"), "mmtm", kEvaBlue, kEvaCenter);
                put(c + 1, d + 1, evaTr("Сбрасываемый"), "tmtm", kEvaBlue, kEvaCenter);
                put(c + 2, d + 1, evaTr("Несбрасыв."), "tmmm", kEvaBlue, kEvaCenter);
            }
            for (int i = 0; i < rep.count(); ++i) {
                if (!starts(i, "LA1*"))
                    continue;
                const TDtsLine f = evaDtsPadded(rep.line(i), 5);
                const int p = products.indexOf(EvaDtsProductKey(f.field(2)));
                if (p < 0)
                    continue;
                // The first pass skips refused ids before reading their list number. Such a line
                // can still match a kept key that differs in case, so this conversion may be the
                // first to see its number and can throw with the table already begun.
                const int j = lists.indexOf(QString::number(DtsToIntOrThrow(f.field(1))));
                if (j < 0)
                    continue; // the same key under another case, whose id the numbering refused
                // A "0" is a count too; only two empty fields leave the product uncounted. One
                // filled field in one price list is enough.
                if (!f.field(4).isEmpty() || !f.field(5).isEmpty())
                    counted.insert(p);
                // Two lines for the same list and product share these cells, and the later one
                // stays.
                put(3 * j + 1, d + 2 + p, f.field(3), "mttt", kEvaWhite, kEvaCenter);
                put(3 * j + 2, d + 2 + p, f.field(4), "tttt", kEvaWhite, kEvaCenter);
                put(3 * j + 3, d + 2 + p, f.field(5), "ttmt", kEvaWhite, kEvaCenter);
            }
            // After the values, whose own edges would undo the table's bottom line.
            bottomMedium(d + 1 + n, 1, 3 * lists.size());
            row = k + n + 3;
            // With three products of which two have counts this becomes false, and run() goes on
            // to the product statistics.
            la1Counted = int(counted.size()) == n;
        } catch (const TAuditSheetFull&) {
            // Passed on ahead of the general handler, so that a full sheet ends the writing and is
            // not taken for unreadable counters.
            throw;
        } catch (const Error&) {
            la1Skipped = true;
            // A table begun is left as written; what follows goes below it,
            // not over it.
            if (started)
                row = k + products.size() + 3;
        }
    }

    // Two heading rows at d and d + 1, then product i in row d + 2 + i. Both sales tables compute
    // their value rows with the same offset, so it has to change in all of them together.
    void productColumn(int d)
    {
        put(0, d, QString(), "mmmn", kEvaBlue, kEvaGeneral);
        bold(put(0, d + 1, evaTr("Продукт"), "mnmm", kEvaBlue, kEvaCenter));
        // The blanks that padded the key for sorting are taken off again for display.
        for (int i = 0; i < products.size(); ++i)
            put(0, d + 2 + i, products.at(i).trimmed(), "mtmm", kEvaBlue, kEvaCenter);
    }

    // One row for each product named by a PA1 line, with the PA2, PA3, PA4 and PA7 lines that
    // follow it spread over columns 1 to 26. As with the price lists, one pass collects the
    // products and a second fills the rows.
    void salesStatistics()
    {
        try {
            // The list may still hold products of the price-list table; here the PA1 lines alone
            // decide the rows.
            products.clear();
            for (int i = 0; i < rep.count(); ++i) {
                if (!starts(i, "PA1*"))
                    continue;
                const QString id = SplitDtsLine(rep.line(i)).field(1);
                if (productToCell(id, a.model).kind != TCellKind::None)
                    products.add(EvaDtsProductKey(id));
            }
            products.seal();
            if (products.empty())
                return;
            const int n = products.size();
            caption(row, "СТАТИСТИКА ПРОДАЖ");
            const int d = row + 1;
            productColumn(d);
            const auto pair = [&](int col, int r, const QString& text) {
                put(col, r, text, col % 2 ? "mttt" : "ttmt", kEvaWhite, kEvaCenter);
            };
            for (int i = 0; i < rep.count(); ++i) {
                if (!starts(i, "PA1*"))
                    continue;
                const TDtsLine f = evaDtsPadded(rep.line(i), 7);
                const int p = products.indexOf(EvaDtsProductKey(f.field(1)));
                if (p < 0)
                    continue;
                const int r = d + 2 + p;
                put(1, r, f.field(2), "mttt", kEvaWhite, kEvaCenter);
                put(2, r, f.field(3), "tttt", kEvaWhite, kEvaCenter);
                // Columns 3 to 5 take fields 4 to 6 in order.
                for (int c = 3; c <= 5; ++c)
                    put(c, r, f.field(c + 1), "ttmt", kEvaWhite, kEvaCenter);
                put(6, r, f.field(7) == QLatin1String("1") ? evaTr("Отключено") : QString(), "ttmt", kEvaWhite,
                    kEvaCenter);
                const QString pa2 = FindProductLine(u"PA2*", rep, i + 1);
                if (!pa2.isEmpty()) {
                    const TDtsLine g = evaDtsPadded(pa2, 12);
                    // In each group of four fields both totals come first and then both resettable
                    // values, while the sheet sets total and resettable side by side. Fields 1, 3,
                    // 2, 4 thus fill columns 7 to 10: sales count total and resettable, then sales
                    // sum total and resettable. The next two groups are discounts and surcharges.
                    static const int order[] = {1, 3, 2, 4, 5, 7, 6, 8, 9, 11, 10, 12};
                    for (int c = 0; c < 12; ++c)
                        pair(7 + c, r, g.field(order[c]));
                }
                // The same exchange for one group of four: tests from PA3 in columns 19 to 22,
                // free sales from PA4 in columns 23 to 26.
                static const int order4[] = {1, 3, 2, 4};
                const QString pa3 = FindProductLine(u"PA3*", rep, i + 1);
                if (!pa3.isEmpty()) {
                    const TDtsLine g = evaDtsPadded(pa3, 4);
                    for (int c = 0; c < 4; ++c)
                        pair(19 + c, r, g.field(order4[c]));
                }
                const QString pa4 = FindProductLine(u"PA4*", rep, i + 1);
                if (!pa4.isEmpty()) {
                    const TDtsLine g = evaDtsPadded(pa4, 4);
                    for (int c = 0; c < 4; ++c)
                        pair(23 + c, r, g.field(order4[c]));
                }
                // Cash sales of the default price list carry the price and the
                // paid counters that the statistics line may lack.
                for (int k = i + 1; k < rep.count() && !starts(k, "PA1*"); ++k) {
                    if (!starts(k, "PA7*"))
                        continue;
                    const TDtsLine g = evaDtsPadded(rep.line(k), 8);
                    if (g.field(2).compare(QLatin1String("CA"), Qt::CaseInsensitive) != 0)
                        continue;
                    // An empty price list number is treated like list 0; lines of other lists are
                    // left out.
                    if (!g.field(3).isEmpty() && g.field(3) != QLatin1String("0"))
                        continue;
                    // Pairs of field and column: 4 is the price, 5 and 6 the total count and sum,
                    // 7 and 8 the resettable ones. This must run after the PA2 values, because a
                    // filled field replaces what stands in the cell and an empty one leaves it.
                    static const std::pair<int, int> fieldToColumn[] = {{4, 1}, {5, 7}, {6, 9}, {7, 8}, {8, 10}};
                    for (const auto& [field, col] : fieldToColumn)
                        if (!g.field(field).isEmpty())
                            pair(col, r, g.field(field));
                }
            }
            bold(put(1, d, evaTr("Параметры"), "mmnm", kEvaBlue, kEvaGeneral));
            for (int c = 2; c <= 5; ++c)
                put(c, d, QString(), "nmnm", kEvaBlue, kEvaGeneral);
            put(6, d, QString(), "nmmm", kEvaBlue, kEvaGeneral);
            static const char* const pairCaptions[] = {
                "Количество продаж",  "Сумма продаж",   "Количество скидок", "Сумма скидок",
                "Количество наценок", "Сумма наценок",  "Количество тестов", "Сумма тестов",
                "Количество беспл. продаж", "Сумма беспл. продаж"};
            // Ten captions, each over two columns: caption p covers 7 + 2p and 8 + 2p, so the last
            // one covers 25 and 26. A new pair also needs the right end of the bottom line below
            // moved.
            for (int p = 0; p < 10; ++p) {
                bold(put(7 + 2 * p, d, evaTr(pairCaptions[p]), "mmnm", kEvaBlue, kEvaGeneral));
                put(8 + 2 * p, d, QString(), "nmmm", kEvaBlue, kEvaGeneral);
            }
            put(1, d + 1, evaTr("Цена"), "mmtm", kEvaBlue, kEvaGeneral);
            static const char* const columns[] = {"Наименование", "Ёмкость", "Станд. заполнение",
                                                  "Станд. кол-во продаж", "Статус"};
            for (int c = 0; c < 5; ++c)
                put(2 + c, d + 1, evaTr(columns[c]), "tmtm", kEvaBlue, kEvaGeneral);
            for (int p = 0; p < 10; ++p) {
                put(7 + 2 * p, d + 1, evaTr("Несбрасыв."), "mmtm", kEvaBlue, kEvaGeneral);
                put(8 + 2 * p, d + 1, evaTr("Сбрасываемый"), "tmmm", kEvaBlue, kEvaGeneral);
            }
            bottomMedium(d + 1 + n, 0, 26);
            // Caption, two heading rows and n products. From row 60 with 4 products, the caption
            // is in row 60, the products are in 63 to 66, and row becomes 67.
            row += n + 3;
        } catch (const TAuditSheetFull&) {
            throw;
        } catch (const Error&) {
            // Statistics that cannot be read leave the rest of the sheet to be shown.
        }
    }

    // Lists what is left, one row for each field, with the name in column 0 and the value in
    // column 4. A segment that gets a table of its own should be added to the array, or it appears
    // twice. CA15 and CA17 are not in it, so they are listed here besides the change tubes.
    void others()
    {
        // "PA" has no star and so covers all product segments at once.
        static const char* const skipped[] = {"DXS*", "ST*",   "EA1*",  "EA2*",  "CA2*", "CA3*", "CA4*",
                                              "CA7*", "CA8*",  "CA9*",  "CA10*", "CA11*", "CA14*", "DA3*",
                                              "DA4*", "SA1*",  "PA",    "VA1*",  "VA2*", "VA3*"};
        const int k = row;
        int r = k + 2;
        for (int i = 0; i < rep.count(); ++i) {
            if (std::any_of(std::begin(skipped), std::end(skipped), [&](const char* p) { return starts(i, p); }))
                continue;
            // LA1 lines stay out only while the price-list block has dealt with them; after an
            // error or with ignore_LA1 set they are listed.
            if (!la1Skipped && starts(i, "LA1*"))
                continue;
            const TDtsLine d = SplitDtsLine(rep.line(i));
            if (d.segment.isEmpty())
                continue;
            // Long reports repeat a few segments thousands of times: each
            // element is named once.
            QStringList& names = elementNames[d.segment];
            for (int f = 1; f <= d.fields.size(); ++f) {
                // Fields are visited from 1 upwards, so a missing name is always the next one to
                // append. If a segment first came with 3 fields and later with 5, only names 4 and
                // 5 are asked for.
                if (names.size() < f) {
                    // The field number has at least two digits: field 4 of LA1 is "LA104", field
                    // 12 of PA2 is "PA212".
                    const QString id = d.segment + (f < 10 ? QStringLiteral("0%1").arg(f) : QString::number(f));
                    names.append(dict.getElementName(id));
                }
                put(0, r, names[f - 1], "dddd", kEvaWhite, kEvaGeneral);
                put(4, r, d.field(f), "dddd", kEvaWhite, kEvaGeneral);
                ++r;
            }
        }
        // The caption row was left free at the start and is filled only if at least one element
        // was listed.
        if (r > k + 2)
            caption(k + 1, "ПРОЧИЕ ПАРАМЕТРЫ");
        row = r;
    }

    // Written last, over the right of the title row, so that every row of
    // the sheet stays where it is for a whole report.
    void trailer()
    {
        QString text;
        // Only a mismatch or a missing trailer leaves a mark; the other two results return before
        // any cell is touched.
        switch (CheckDtsTrailer(rep)) {
        case TDtsTrailer::Mismatch: text = DtsChecksumMismatchText(); break;
        case TDtsTrailer::Missing: text = DtsTrailerMissingText(); break;
        case TDtsTrailer::Verified:
        case TDtsTrailer::NoCheck: return;
        }
        TAuditCell& c = s.cellAt(kEvaTrailerColumn, 0);
        c.text = text;
        c.style.bold = true;
        c.style.fontSize = 12;
        c.style.fontColor = kEvaRed;
    }

    TAuditSheet& s;
    const TDtsReport& rep;
    const TDTSProtocol& dict;
    const TEvaDtsAudit& a;
    // The row the next block counts from. Some blocks write in this row itself and others first
    // leave a gap, so the spacing belongs to each block.
    int row = 0;
    // True when the model ignores the LA1 lines or reading them failed; others() then shows them.
    bool la1Skipped = false;
    bool la1Counted = true; // every product of the price-list table has a count
    // Filled by salesByPriceList() and refilled by salesStatistics(). An entry's position is its
    // row offset in the table.
    EvaDtsSortedTexts products;
    QHash<QString, QStringList> elementNames; // segment as written -> names of its fields
};

} // namespace

void showEvaDtsAudit(TAuditSheet& sheet, const TEvaDtsAudit& audit,
                     const std::function<const TDTSProtocol&()>& dictionary)
{
    const TDTSProtocol& dict = dictionary(); // before the sheet is touched
    const TDtsReport report(fromCp1251(audit.auditFile));
    // The lambda holds references to locals of this function, so it must be run before the
    // function returns.
    RenderAuditSheet(sheet, [&](TAuditSheet& s) { EvaDtsWriter(s, report, dict, audit).run(); });
}

// The program's dictionary is passed as a function and fetched inside the other overload, which
// keeps its order of steps.
void showEvaDtsAudit(TAuditSheet& sheet, const TEvaDtsAudit& audit)
{
    showEvaDtsAudit(sheet, audit, [] () -> const TDTSProtocol& { return getDTSProtocol(); });
}

} // namespace zx
