#pragma once

#include "framework/report/ReportDatabase.h"
#include "framework/report/ReportExpression.h"
#include "framework/report/ReportQuery.h"
#include "framework/report/ReportTemplate.h"

#include <QRectF>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <vector>

namespace zx {

class TDataSet;

// A data set a report walks by its user name: a form's table bound before
// printing, or a query of the report. Range 0/0 is every row; a range begin
// of 1 starts at the current row, a range end of 1 stops there.
struct TReportDataSource {
    QString userName;
    TDataSet* dataSet = nullptr;
    int rangeBegin = 0;
    int rangeEnd = 0;
    bool enabled = true;
};

// A laid-out page: texts in millimetres from the page's corner.
struct TPreparedText {
    QRectF rect;
    QString text;
    TReportFont font;
    TReportAlign align = TReportAlign::Left;
    bool frame = false;
    bool wordWrap = true;
};

struct TPreparedPage {
    double width = 210, height = 297;
    std::vector<TPreparedText> items;
};

struct TPreparedReport {
    std::vector<TPreparedPage> pages;
};

// Puts the pages of another prepared report after those of to: a packet of
// several documents printed as one. Each keeps its own page numbers. Raises
// beyond kMaxReportPages, to being left as it was.
void AppendPreparedPages(TPreparedReport& to, TPreparedReport&& from);

inline constexpr int kMaxReportPages = 10000;
// Variables built of variables grow exponentially: a report stops after this
// many evaluations of variables and sum rows in one preparation.
inline constexpr qint64 kMaxReportSteps = 1000000;
// The same for the characters copied by joining texts.
inline constexpr qint64 kMaxReportCharacters = 200000000;

// A print form: its template, its variables and data objects, and the
// bands laid out over the rows into pages.
class TReport : public TReportScope {
public:
    TReport();
    ~TReport() override;
    TReport(const TReport&) = delete;
    TReport& operator=(const TReport&) = delete;

    // The name the print menu shows.
    QString name;

    // ---- Template.
    const TReportTemplate& reportTemplate() const { return m_template; }
    // Replaces the template and makes its queries and databases anew.
    void setTemplate(const TReportTemplate& report);
    // One empty page with margins of 10.
    void clear();
    // Raises the reader's error; the report is left unchanged then.
    void loadFromText(const QString& body);
    QString saveToText() const;
    // Template, name and variables of another report.
    void assign(const TReport& other);

    // ---- Variables: a value, or an expression evaluated where it is used.
    // Names compare without regard to case.
    void clearVariables();
    void setVariable(const QString& name, const QVariant& value);
    void setVariableExpression(const QString& name, const QString& expression);
    bool hasVariable(const QString& name) const;
    // The stored value (the expression text for an expression).
    QVariant variableValue(const QString& name) const;
    bool variableIsExpression(const QString& name) const;

    // ---- Data sets. Sources added from outside are not owned; they stay
    // with the report until removed.
    void addDataSource(TReportDataSource* source);
    void removeDataSource(TReportDataSource* source);
    // By user name among the sources and the queries; null when none.
    TDataSet* findDataSet(const QString& userName) const;

    // ---- Data objects of the template.
    const std::vector<std::unique_ptr<TReportDatabase>>& databases() const { return m_databases; }
    const std::vector<std::unique_ptr<TReportQuery>>& queries() const { return m_queries; }
    TReportDatabase* findDatabase(const QString& name) const;
    TReportQuery* findQuery(const QString& name) const;
    // The template's parameter expressions after the queries changed them.
    void storeQueries();

    // Set while the designer shows the report: failing queries stay quiet.
    bool designMode = false;

    // ---- Running.
    QVariant evaluate(const QString& expression);
    // Lays the bands out over the rows. Raises on a failing expression or
    // query, on a band taller than its page and beyond kMaxReportPages.
    TPreparedReport prepare();

    // TReportScope
    QVariant variable(const QString& name, bool& found) override;
    QVariant fieldValue(const QString& dataSet, const QString& field) override;
    void forEachAggregateRow(const std::function<void()>& each) override;
    void charge(qsizetype characters) override;

private:
    struct TVariable {
        QVariant value;
        bool expression = false;
    };
    struct TLayout;

    void rebuildDataObjects();
    TReportDataSource* findSource(const QString& userName) const;
    // Every row of a source in its range, the cursor on it; the position is
    // put back afterwards.
    void walkRows(const QString& userName, const std::function<void()>& each);
    void layOut(TLayout& layout);

    TReportTemplate m_template;
    std::map<QString, TVariable> m_variables; // by upper-case name
    std::vector<TReportDataSource*> m_sources;
    std::vector<std::unique_ptr<TReportDatabase>> m_databases;
    std::vector<std::unique_ptr<TReportQuery>> m_queries;

    // While preparing.
    int m_page = 0;
    int m_totalPages = 0;
    int m_line = 0;
    QString m_aggregateSource;
    int m_variableDepth = 0;
    // Parsed once per text: the same expressions run for every row.
    std::map<QString, std::unique_ptr<TReportExpression>> m_parsed;
    qint64 m_steps = 0;
    qint64 m_charged = 0;
    void step();
};

} // namespace zx
