/*
 * Turns a report template and its data into pages of placed text. Setting a template builds live
 * databases and queries from it; prepare() opens the queries, lays the bands out twice so that the
 * page total is known the second time, and closes what it opened. Expressions in texts, conditions
 * and groups call back into the same report for variables, fields and totals. The page number, the
 * line number, the totals' source and the cursors of the data sets are therefore shared state,
 * which must be right at the moment a band is placed. Limits on steps, characters and pages stop a
 * runaway report with an Error.
 */
#include "framework/report/Report.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace zx {

namespace {

// Counts variables being evaluated inside one another. One that refers to itself gets through 32
// levels and fails on the 33rd, well before the stack is used up.
constexpr int kMaxVariableDepth = 32;

// The form in which names are stored in m_variables: " total " and "TOTAL" meet in one entry. Each
// lookup in that map has to go through it.
QString key(const QString& name)
{
    return name.trimmed().toUpper();
}

// A band's condition: a text is true when not empty, a number when not 0.
bool isTrue(const QVariant& v)
{
    // Null is false, so a band whose condition is an empty field is not printed.
    if (!v.isValid() || v.isNull())
        return false;
    if (v.typeId() == QMetaType::QString)
        return !v.toString().isEmpty();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A value that is no number, such as a date, is true simply because it is there.
    return ok ? d != 0 : true;
}

// Reduces the field types to a few kinds of value for expressions. Null becomes an invalid
// QVariant, whole numbers widen to 64 bits, and types not listed come as text.
QVariant fieldVariant(const TField& f)
{
    if (f.isNull())
        return QVariant();
    switch (f.dataType()) {
    case TFieldType::Smallint:
    case TFieldType::Integer:
    case TFieldType::Word:
    case TFieldType::AutoInc:
    case TFieldType::Largeint:
        return QVariant(qint64(f.asLargeInt()));
    case TFieldType::Boolean:
        return QVariant(f.asBoolean());
    case TFieldType::Float:
    case TFieldType::Currency:
    case TFieldType::BCD:
        return QVariant(f.asFloat());
    case TFieldType::Date:
    case TFieldType::Time:
    case TFieldType::DateTime:
        return QVariant(f.asDateTime());
    default:
        return QVariant(f.asString());
    }
}

} // namespace

// Where the next band goes while pages are filled.
struct TReport::TLayout {
    // The pages finished so far; the last one is being filled.
    TPreparedReport out;
    // Points into m_template, so the template must not change during a layout.
    const TReportPage* page = nullptr;
    // Distance from the top edge of the page to the place of the next band.
    double y = 0;
    double bottom = 0;       // where the page footers start
    double contentStart = 0; // below the page headers: nothing placed yet
};

TReport::TReport()
{
    clear();
}

TReport::~TReport() = default;

// Destroys the live queries and databases and makes new ones, so pointers got from findQuery() or
// findDatabase() do not outlive this call.
void TReport::setTemplate(const TReportTemplate& report)
{
    m_template = report;
    rebuildDataObjects();
}

void TReport::clear()
{
    // Variables and data sources stay; only the template and the objects built from it are
    // replaced.
    setTemplate(TReportTemplate::emptyPage());
}

void TReport::loadFromText(const QString& body)
{
    // The text is read in full before anything is replaced. If reading throws, the present
    // template stays in place.
    setTemplate(ReadReportTemplate(body));
}

// Works on a copy and leaves m_template as it is. A query without a live object is written as the
// template has it.
QString TReport::saveToText() const
{
    TReportTemplate copy = m_template;
    // The queries hold the expressions the user may have changed.
    for (auto& q : copy.queries) {
        if (const TReportQuery* live = findQuery(q.name)) {
            q.sql = live->sql();
            q.params.clear();
            for (const auto& p : live->params())
                q.params.push_back({p.name, int(p.dataType), p.expression});
        }
    }
    return WriteReportTemplate(copy);
}

// Brings changes made in the live queries back into m_template. Without it they are lost at the
// next rebuild, which reads the template alone.
void TReport::storeQueries()
{
    for (auto& q : m_template.queries) {
        if (const TReportQuery* live = findQuery(q.name)) {
            q.sql = live->sql();
            q.params.clear();
            for (const auto& p : live->params())
                q.params.push_back({p.name, int(p.dataType), p.expression});
        }
    }
}

// Copies the other report's template, not its live queries, so changes made in those come along
// only after storeQueries() was called there. Data sources are not copied.
void TReport::assign(const TReport& other)
{
    name = other.name;
    m_variables = other.m_variables;
    setTemplate(other.m_template);
}

// The queries point to databases, so they are closed and dropped first and made last, once
// findDatabase() has something to find.
void TReport::rebuildDataObjects()
{
    for (auto& q : m_queries)
        q->close();
    m_queries.clear();
    m_databases.clear();
    for (const auto& d : m_template.databases) {
        auto db = std::make_unique<TReportDatabase>(d.name);
        db->connection().setHost(d.host);
        db->connection().setPort(d.port);
        // An empty login leaves the connection's own setting untouched.
        if (!d.login.isEmpty())
            db->connection().setLogin(d.login);
        m_databases.push_back(std::move(db));
    }
    for (const auto& def : m_template.queries) {
        auto q = std::make_unique<TReportQuery>(this, def.name);
        // An empty or unknown database name gives the query a null database.
        q->setDatabase(findDatabase(def.database));
        // The mark covers both steps. The parameters are added to whatever list setSql() leaves
        // behind, so they have to come after it.
        q->loading = true;
        q->setSql(def.sql);
        for (const auto& p : def.params)
            q->params().push_back({p.name, TFieldType(p.dataType), p.expression, TJValue()});
        q->loading = false;
        m_queries.push_back(std::move(q));
    }
}

void TReport::clearVariables()
{
    m_variables.clear();
}

void TReport::setVariable(const QString& name, const QVariant& value)
{
    m_variables[key(name)] = {value, false};
}

// Stores the text only; it is evaluated each time the variable is read, with the row and page
// current then.
void TReport::setVariableExpression(const QString& name, const QString& expression)
{
    m_variables[key(name)] = {expression, true};
}

bool TReport::hasVariable(const QString& name) const
{
    return m_variables.count(key(name)) > 0;
}

// For an expression this gives its text, not its result. An unknown name gives an invalid value,
// so use hasVariable() to tell it from an empty one.
QVariant TReport::variableValue(const QString& name) const
{
    const auto it = m_variables.find(key(name));
    return it == m_variables.end() ? QVariant() : it->second.value;
}

bool TReport::variableIsExpression(const QString& name) const
{
    const auto it = m_variables.find(key(name));
    return it != m_variables.end() && it->second.expression;
}

// The report keeps a bare pointer and does not own the source, which must be removed before it is
// destroyed. Adding it twice has no effect.
void TReport::addDataSource(TReportDataSource* source)
{
    if (std::find(m_sources.begin(), m_sources.end(), source) == m_sources.end())
        m_sources.push_back(source);
}

void TReport::removeDataSource(TReportDataSource* source)
{
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), source), m_sources.end());
}

// Ignores case; of two sources with the same name the one added first wins.
TReportDataSource* TReport::findSource(const QString& userName) const
{
    for (TReportDataSource* s : m_sources) {
        if (s->userName.compare(userName, Qt::CaseInsensitive) == 0)
            return s;
    }
    return nullptr;
}

// Sources go before queries. A disabled source gives null at once, so it also hides a query of the
// same name.
TDataSet* TReport::findDataSet(const QString& userName) const
{
    if (TReportDataSource* s = findSource(userName))
        return s->enabled ? s->dataSet : nullptr;
    if (TReportQuery* q = findQuery(userName))
        return &q->dataSet();
    return nullptr;
}

TReportDatabase* TReport::findDatabase(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (const auto& d : m_databases) {
        if (d->name.compare(name, Qt::CaseInsensitive) == 0)
            return d.get();
    }
    return nullptr;
}

TReportQuery* TReport::findQuery(const QString& name) const
{
    for (const auto& q : m_queries) {
        if (q->name.compare(name, Qt::CaseInsensitive) == 0)
            return q.get();
    }
    return nullptr;
}

// An expression is parsed once for each distinct text and then evaluated row after row. The text
// is matched exactly, so a different space makes another entry. A text that fails to parse is not
// kept.
QVariant TReport::evaluate(const QString& expression)
{
    auto it = m_parsed.find(expression);
    if (it == m_parsed.end()) {
        if (m_parsed.size() > 10000)
            m_parsed.clear();
        it = m_parsed.emplace(expression, std::make_unique<TReportExpression>(expression)).first;
    }
    return it->second->evaluate(*this);
}

// Counts the costly moves: evaluating a variable's expression and visiting a row for a total.
// prepare() resets the count once, so both passes share the limit.
void TReport::step()
{
    if (++m_steps > kMaxReportSteps)
        throw Error(Translate(QStringLiteral("Печатная форма слишком сложна для вычисления.")));
}

void TReport::charge(qsizetype characters)
{
    m_charged += characters;
    if (m_charged > kMaxReportCharacters)
        throw Error(Translate(QStringLiteral("Печатная форма слишком сложна для вычисления.")));
}

// Looks first among the variables set from code, then in the template, then among the built-in
// names. So a set variable replaces the template's own of that name, and one called PAGE hides the
// page number. found turns false only when all three fail.
QVariant TReport::variable(const QString& name, bool& found)
{
    found = true;
    const auto it = m_variables.find(key(name));
    if (it != m_variables.end()) {
        if (!it->second.expression)
            return it->second.value;
        step();
        if (++m_variableDepth > kMaxVariableDepth) {
            // The throw skips the decrement of each level above, so the counter is put back here.
            m_variableDepth = 0;
            throw Error(TranslateFmt(QStringLiteral("Переменная % ссылается сама на себя."), {name}));
        }
        const QString expression = it->second.value.toString();
        // An empty expression yields an empty text, not an unknown variable.
        QVariant v = expression.trimmed().isEmpty() ? QVariant(QString()) : evaluate(expression);
        --m_variableDepth;
        return v;
    }
    for (const auto& v : m_template.variables) {
        if (v.name.compare(name, Qt::CaseInsensitive) == 0) {
            step();
            if (++m_variableDepth > kMaxVariableDepth) {
                m_variableDepth = 0;
                throw Error(TranslateFmt(QStringLiteral("Переменная % ссылается сама на себя."), {name}));
            }
            QVariant value = v.expression.trimmed().isEmpty() ? QVariant(QString()) : evaluate(v.expression);
            --m_variableDepth;
            return value;
        }
    }
    const QString k = key(name);
    if (k == u"PAGE")
        return m_page;
    // Still 0 during the first pass, and the real total in the second.
    if (k == u"TOTALPAGES")
        return m_totalPages;
    if (k == u"LINE")
        return m_line;
    // The date comes as a date-time at midnight, whereas TIME below is ready text.
    if (k == u"DATE")
        return QDateTime(QDate::currentDate(), QTime(0, 0));
    if (k == u"TIME")
        return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    found = false;
    return QVariant();
}

// Reads the current row, so the value depends on which walkRows() is under way. A closed set gives
// an empty value before the field is even looked up. In an open one a wrong field name is reported
// even when there are no rows.
QVariant TReport::fieldValue(const QString& dataSet, const QString& field)
{
    TDataSet* ds = findDataSet(dataSet);
    if (!ds)
        throw Error(TranslateFmt(QStringLiteral("Набор данных «%» не найден."), {dataSet}));
    if (!ds->active())
        return QVariant();
    const TField* f = ds->findField(field);
    if (!f)
        throw Error(TranslateFmt(QStringLiteral("Поле «%» набора данных «%» не найдено."), {field, dataSet}));
    if (ds->isEmpty())
        return QVariant();
    return fieldVariant(*f);
}

// Lets a total visit the rows of the band just printed. It walks the whole source again at each
// evaluation: over 1000 rows, one total costs 1000 steps.
void TReport::forEachAggregateRow(const std::function<void()>& each)
{
    if (m_aggregateSource.isEmpty())
        throw Error(Translate(QStringLiteral("Итог можно считать лишь в полосе под строками данных.")));
    // walkRows() counts in m_line, so the line number of the band being printed is kept and put
    // back.
    const int line = m_line;
    walkRows(m_aggregateSource, [&] {
        step();
        each();
    });
    m_line = line;
}

// Calls each() with the cursor on a row and m_line holding its number from 1. The cursor returns
// to where it was, which allows walks inside walks and a later second pass over the same rows.
void TReport::walkRows(const QString& userName, const std::function<void()>& each)
{
    TDataSet* ds = findDataSet(userName);
    if (!ds) {
        if (!findSource(userName))
            throw Error(TranslateFmt(QStringLiteral("Набор данных «%» не найден."), {userName}));
        return; // a source that is detached or disabled has no rows
    }
    if (!ds->active() || ds->isEmpty())
        return;
    // A query has no source object, so its rows are always walked in full.
    const TReportDataSource* source = findSource(userName);
    const bool fromCurrent = source && source->rangeBegin == 1;
    const bool toCurrent = source && source->rangeEnd == 1;
    const TBookmark start = ds->getBookmark();
    // Puts the cursor back on a normal end and also when each() throws. The destructor may run
    // while an exception is passing, where a second one would end the program, so errors are
    // swallowed here.
    struct TRestore {
        TDataSet* ds;
        TBookmark bm;
        ~TRestore()
        {
            if (ds->active() && ds->bookmarkValid(bm)) {
                try {
                    ds->gotoBookmark(bm);
                } catch (...) {
                }
            }
        }
    } restore{ds, start};
    if (!fromCurrent)
        ds->first();
    m_line = 0;
    while (!ds->eof()) {
        ++m_line;
        // Taken before each(), so the comparison below concerns the row just handled. With the
        // cursor on row 3 and an end at the current row, rows 1, 2 and 3 are walked; with a start
        // there as well, row 3 alone.
        const TBookmark here = ds->getBookmark();
        each();
        if (toCurrent && here == start)
            break;
        ds->next();
    }
}

void AppendPreparedPages(TPreparedReport& to, TPreparedReport&& from)
{
    // Checked before any page is moved, so a refusal leaves both reports unchanged.
    if (to.pages.size() + from.pages.size() > size_t(kMaxReportPages))
        throw Error(TranslateFmt(QStringLiteral("Печатная форма слишком велика (более % страниц)."), {kMaxReportPages}));
    to.pages.reserve(to.pages.size() + from.pages.size());
    for (TPreparedPage& page : from.pages)
        to.pages.push_back(std::move(page));
    from.pages.clear();
}

TPreparedReport TReport::prepare()
{
    m_steps = 0;
    m_charged = 0;
    m_variableDepth = 0;
    // Runs for all queries before the first of them is opened.
    for (auto& q : m_queries)
        q->beforeStartReport();
    // The queries this preparation opens it closes again, so that the next
    // one (a form printed twice) reads the rows as they are then; a query
    // opened beforehand is left open with the rows it has.
    std::vector<TReportQuery*> opened;
    const auto closeOpened = qScopeGuard([&] {
        // Details first: their masters are still open then.
        for (auto it = opened.rbegin(); it != opened.rend(); ++it)
            (*it)->close();
    });
    // Details after their masters: the link needs the master's rows.
    for (const auto& def : m_template.queries) {
        // Goes in template order, so a master has to stand before its details there.
        TReportQuery* q = findQuery(def.name);
        if (!q)
            continue;
        if (!def.masterSource.isEmpty())
            q->setMaster(findDataSet(def.masterSource), def.masterFields, def.detailFields);
        // Noted before open(), so a query whose opening fails is closed again too.
        if (!q->dataSet().active())
            opened.push_back(q);
        q->open();
    }
    // Two passes: the first counts the pages for TotalPages.
    m_totalPages = 0;
    // Bands have fixed heights, so a longer or shorter page number in the text does not move
    // anything between the passes.
    TLayout first;
    layOut(first);
    m_totalPages = int(first.out.pages.size());
    TLayout second;
    layOut(second);
    // A member of a local variable is not moved by a plain return; without std::move the pages
    // would be copied.
    return std::move(second.out);
}

// One pass over the template. The page number runs on from one template page to the next, as it is
// reset only here.
void TReport::layOut(TLayout& layout)
{
    m_page = 0;
    m_line = 0;
    m_aggregateSource.clear();
    for (const TReportPage& page : m_template.pages) {
        layout.page = &page;
        double footers = 0;
        for (const auto& b : page.bands) {
            if (b.kind == TReportBandKind::PageFooter)
                footers += b.height;
        }
        // The room between the margins, less the footers. A page 297 high with margins of 10 and
        // footers of 15 leaves 262.
        const double usable = page.height - page.topMargin - page.bottomMargin - footers;

        // Writes the band's texts onto the last page. Positions in the template are relative to
        // the band, so its top and the left margin are added. Texts are expanded right here, with
        // the rows and numbers current now. The caller moves layout.y.
        auto emitBand = [&](const TReportBand& band, double top) {
            TPreparedPage& out = layout.out.pages.back();
            for (const auto& t : band.objects) {
                TPreparedText item;
                item.rect = QRectF(page.leftMargin + t.left, top + t.top, t.width, t.height);
                item.text =
                    TReportExpression::expandText(t.text, [this](const QString& e) { return evaluate(e); });
                item.font = t.font;
                item.align = t.align;
                item.frame = t.frame;
                item.wordWrap = t.wordWrap;
                out.items.push_back(std::move(item));
            }
        };
        // Uses emitBand() and not place(), since place() may start a page and that would call the
        // headers again. Conditions of page headers are therefore not looked at.
        auto pageHeaders = [&] {
            for (const auto& b : page.bands) {
                if (b.kind == TReportBandKind::PageHeader) {
                    emitBand(b, layout.y);
                    layout.y += b.height;
                }
            }
        };
        // Starts at the line reserved for footers, however far the bands came. It must run before
        // newPage(), while m_page and the last page are still those being finished.
        auto pageFooters = [&] {
            double y = layout.bottom;
            for (const auto& b : page.bands) {
                if (b.kind == TReportBandKind::PageFooter) {
                    emitBand(b, y);
                    y += b.height;
                }
            }
        };
        auto newPage = [&] {
            if (int(layout.out.pages.size()) >= kMaxReportPages)
                throw Error(TranslateFmt(QStringLiteral("Печатная форма слишком велика (более % страниц)."),
                                         {kMaxReportPages}));
            TPreparedPage p;
            p.width = page.width;
            p.height = page.height;
            layout.out.pages.push_back(std::move(p));
            // Raised before the headers are written, so that a page number in them is that of the
            // new page.
            ++m_page;
            layout.y = page.topMargin;
            layout.bottom = page.height - page.bottomMargin - footers;
            pageHeaders();
            layout.contentStart = layout.y;
        };
        // breakAllowed: a band that starts a page of its own may start one
        // here (a group header not for the first group).
        std::function<void(const TReportBand&, bool)> place = [&](const TReportBand& band, bool breakAllowed) {
            // A data band that fails its condition takes its child bands along, as they are placed
            // at the end of this call. Its detail bands are still walked by the caller.
            if (!band.condition.trimmed().isEmpty() && !isTrue(evaluate(band.condition)))
                return;
            // Such a band would run over the footers even on a fresh page. The tiny allowance here
            // and below absorbs rounding in summed heights.
            if (band.height > usable + 1e-9)
                throw Error(TranslateFmt(QStringLiteral("Полоса «%» не помещается на странице."), {band.name}));
            // Only when something already stands below the page headers; otherwise a page with no
            // bands would be left behind.
            const bool ownPage = band.startNewPage && breakAllowed && layout.y > layout.contentStart + 1e-9;
            // With the bottom at 272, a band 10 high at 265 would end at 275, so it goes to a new
            // page.
            if (ownPage || layout.y + band.height > layout.bottom + 1e-9) {
                pageFooters();
                newPage();
            }
            // The band must be an element of page.bands and not a copy, because its index is
            // worked out from its address below.
            emitBand(band, layout.y);
            layout.y += band.height;
            // The child bands right after it, each under its own condition:
            // rows of one data set printed in several shapes.
            const auto index = size_t(&band - page.bands.data());
            for (size_t j = index + 1; j < page.bands.size() && page.bands[j].kind == TReportBandKind::Child; ++j)
                place(page.bands[j], true);
        };

        // The data band a band hangs under: the nearest master or detail
        // data band before it.
        const auto isData = [](TReportBandKind k) {
            return k == TReportBandKind::MasterData || k == TReportBandKind::DetailData;
        };
        // The detail bands of the data band at index, each under the current
        // row of its master: its rows that name that row, with the header
        // before the band when there are any, and their own details below
        // each. The line numbers count the rows of one master row.
        std::function<void(size_t)> details = [&](size_t master) {
            // Stops at the next master band, since what follows belongs to that one.
            const TReportBand& m = page.bands[master];
            for (size_t j = master + 1; j < page.bands.size() && page.bands[j].kind != TReportBandKind::MasterData;
                 ++j) {
                const TReportBand& d = page.bands[j];
                if (d.kind != TReportBandKind::DetailData)
                    continue;
                // Goes back to the nearest data band. With a master at 0, a header at 1 and
                // details at 2 and 3, the band at 3 belongs to 2; it is left out here and handled
                // when details(2) runs.
                size_t owner = j - 1;
                while (owner > 0 && !isData(page.bands[owner].kind))
                    --owner;
                if (owner != master)
                    continue;
                const TDataSet* masterRows = findDataSet(m.dataSet.trimmed());
                const TField* key = masterRows ? masterRows->findField(d.masterField.trimmed()) : nullptr;
                if (!key)
                    throw Error(TranslateFmt(QStringLiteral("Полоса «%»: поле связи «%» не найдено."),
                                             {d.name, d.masterField}));
                // Keys are compared as text, so the number 5 matches the text "5". The value is
                // taken before the walk, which may move cursors.
                const QString wanted = key->asString();
                TDataSet* rows = findDataSet(d.dataSet.trimmed());
                // A disabled source leaves link null, but walkRows() then visits no rows, so it is
                // not used.
                const TField* link = rows ? rows->findField(d.detailField.trimmed()) : nullptr;
                if (rows && !link)
                    throw Error(TranslateFmt(QStringLiteral("Полоса «%»: поле связи «%» не найдено."),
                                             {d.name, d.detailField}));
                const bool hasHeader = page.bands[j - 1].kind == TReportBandKind::Header;
                int line = 0;
                walkRows(d.dataSet, [&] {
                    if (link->asString() != wanted)
                        return;
                    const int row = m_line;
                    // Waits for the first matching row, so a master row without details prints no
                    // header.
                    if (line == 0 && hasHeader)
                        place(page.bands[j - 1], true);
                    // Matches in rows 4 and 7 get the numbers 1 and 2. walkRows() goes on counting
                    // in m_line, so its own number is put back afterwards.
                    m_line = ++line;
                    place(d, true);
                    details(j);
                    m_line = row;
                });
            }
        };

        // Each template page starts a page of its own, with the page headers above the report
        // title.
        newPage();
        for (const auto& b : page.bands) {
            if (b.kind == TReportBandKind::ReportTitle)
                place(b, true);
        }
        QString lastData;
        // Only master bands are handled here; headers, groups, details and footers are placed
        // through the master they belong to.
        for (size_t i = 0; i < page.bands.size(); ++i) {
            const TReportBand& b = page.bands[i];
            if (b.kind != TReportBandKind::MasterData)
                continue;
            // A header band placed right before the data band and the footer
            // bands right after it belong to it; so do the group headers
            // before them, the outermost first.
            const bool hasHeader = i > 0 && page.bands[i - 1].kind == TReportBandKind::Header;
            size_t first = hasHeader ? i - 1 : i;
            // Found from the bottom up and inserted at the front, which gives them back from top
            // to bottom: bands A, B, header, data yield the groups A, B.
            std::vector<const TReportBand*> groups;
            while (first > 0 && page.bands[first - 1].kind == TReportBandKind::GroupHeader)
                groups.insert(groups.begin(), &page.bands[--first]);
            // Printed once before the rows and the group headers, even when the data set turns out
            // to be empty.
            if (hasHeader)
                place(page.bands[i - 1], true);
            if (b.dataSet.trimmed().isEmpty()) {
                m_line = 1;
                for (const TReportBand* g : groups)
                    place(*g, false);
                place(b, true);
            } else {
                // The value each group had on the row before; a change
                // restarts the inner groups and the line numbers.
                std::vector<QString> last(groups.size());
                bool firstRow = true;
                int groupLine = 0;
                walkRows(b.dataSet, [&] {
                    const int row = m_line;
                    // True on the first row, so all groups open there.
                    bool restart = firstRow;
                    for (size_t g = 0; g < groups.size(); ++g) {
                        // A group without an expression has a constant value, so it is printed
                        // only at the start or when a group outside it changes.
                        const QString value = groups[g]->groupBy.trimmed().isEmpty()
                                                  ? QString()
                                                  : ReportValueText(evaluate(groups[g]->groupBy));
                        // From North, Oslo to South, Oslo the region changes and is printed;
                        // restart then makes the city follow, although its value is the same.
                        if (restart || value != last[g]) {
                            last[g] = value;
                            m_line = 1;
                            // On the first row a page break of its own is not allowed, which keeps
                            // the group by the title and header above it.
                            place(*groups[g], !firstRow);
                            restart = true;
                        }
                    }
                    if (restart && !groups.empty())
                        groupLine = 0;
                    firstRow = false;
                    // Without groups the number of the walk serves; with them the count begins at
                    // 1 again after each group header.
                    m_line = groups.empty() ? row : ++groupLine;
                    place(b, true);
                    details(i);
                    // walkRows() adds to m_line for the next row, so the changes made for groups
                    // and details must be undone.
                    m_line = row;
                });
                lastData = b.dataSet;
            }
            // From here the footers can total these rows. For a band without a data set the name
            // is empty, and a total then throws.
            m_aggregateSource = b.dataSet.trimmed();
            // The footers come after the band's children and its details.
            size_t j = i + 1;
            // A header is passed over only when a detail band follows it directly; another one may
            // belong to the next master and ends the search.
            while (j < page.bands.size()
                   && (page.bands[j].kind == TReportBandKind::Child || page.bands[j].kind == TReportBandKind::DetailData
                       || (page.bands[j].kind == TReportBandKind::Header && j + 1 < page.bands.size()
                           && page.bands[j + 1].kind == TReportBandKind::DetailData)))
                ++j;
            for (; j < page.bands.size() && page.bands[j].kind == TReportBandKind::Footer; ++j)
                place(page.bands[j], true);
        }
        // Totals in the summary run over the last master band that named a data set, even if one
        // without a data set came after it.
        m_aggregateSource = lastData;
        for (const auto& b : page.bands) {
            if (b.kind == TReportBandKind::ReportSummary)
                place(b, true);
        }
        // place() writes footers only when it leaves a page, so those of the last page are written
        // here.
        pageFooters();
        // Otherwise the title of the next template page could still total the rows of this one.
        m_aggregateSource.clear();
    }
}

} // namespace zx
