#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

// A print template as it is stored in tbPrintReport.report_body: pages of
// bands holding text objects, the report's variables and its data objects.
// Lengths are millimetres from the page's top-left corner.

enum class TReportBandKind {
    ReportTitle,
    PageHeader,
    Header,       // above a master data band's rows
    MasterData,   // once per row of its data set
    Footer,       // below a master data band's rows
    ReportSummary,
    PageFooter,
    GroupHeader,  // before a master data band's rows, wherever its groupBy changes
    Child,        // printed right below the band before it each time that one is
    DetailData,   // under each row of the data band before it, once per row of its
                  // own data set whose detailField matches that row's masterField
};

enum class TReportAlign { Left, Center, Right };

struct TReportFont {
    QString family = QStringLiteral("DejaVu Sans");
    double size = 10; // points
    bool bold = false;
    bool italic = false;

    bool operator==(const TReportFont&) const = default;
};

// A text object: its text is printed with every "[expression]" replaced by
// the expression's value.
struct TReportText {
    QString name;
    double left = 0, top = 0, width = 50, height = 5;
    QString text;
    TReportFont font;
    TReportAlign align = TReportAlign::Left;
    bool frame = false;
    bool wordWrap = true;

    bool operator==(const TReportText&) const = default;
};

struct TReportBand {
    TReportBandKind kind = TReportBandKind::MasterData;
    QString name;
    double height = 6;
    // The data set a master data band walks (its user name).
    QString dataSet;
    // An expression; when it is not empty the band is printed only where it
    // is true (a text is true when not empty, a number when not 0).
    QString condition;
    // A group header's expression: a new group starts where its value
    // changes from one row to the next.
    QString groupBy;
    // A detail data band's link: its rows whose detailField holds what the
    // master row's masterField holds.
    QString masterField;
    QString detailField;
    // The band starts a page of its own: a group header for every group but
    // the first, any other band whenever it is printed below something.
    bool startNewPage = false;
    std::vector<TReportText> objects;

    bool operator==(const TReportBand&) const = default;
};

struct TReportPage {
    QString name = QStringLiteral("Page1");
    double width = 210, height = 297;
    double leftMargin = 10, topMargin = 10, rightMargin = 10, bottomMargin = 10;
    std::vector<TReportBand> bands;

    bool operator==(const TReportPage&) const = default;
};

// A variable of the template: its value is an expression.
struct TReportVariableDef {
    QString name;
    QString expression;

    bool operator==(const TReportVariableDef&) const = default;
};

struct TReportDatabaseDef {
    QString name;
    QString host = QStringLiteral("127.0.0.1");
    QString port = QStringLiteral("7777");
    QString login;

    bool operator==(const TReportDatabaseDef&) const = default;
};

struct TReportParamDef {
    QString name;
    int dataType = 0; // field type number
    QString expression;

    bool operator==(const TReportParamDef&) const = default;
};

struct TReportQueryDef {
    QString name;
    QString database; // name of a database object; empty: the default connection
    QString sql;
    std::vector<TReportParamDef> params;
    QString masterSource; // user name of the master data set
    QString masterFields;
    QString detailFields;

    bool operator==(const TReportQueryDef&) const = default;
};

struct TReportTemplate {
    std::vector<TReportVariableDef> variables;
    std::vector<TReportDatabaseDef> databases;
    std::vector<TReportQueryDef> queries;
    std::vector<TReportPage> pages;

    bool operator==(const TReportTemplate&) const = default;

    // One empty page "Page1" with the four margins 10.
    static TReportTemplate emptyPage();
};

// Limits of a template body: it comes from the server and from users' hands.
inline constexpr qsizetype kMaxReportBodyChars = 4 * 1024 * 1024;
inline constexpr int kMaxReportXmlDepth = 16;
inline constexpr int kMaxReportElements = 20000;
inline constexpr double kMaxReportLength = 5000; // mm, any length or position

// Reads a template body. Anything that is not a sound template raises
// zx::Error "Шаблон печатной формы повреждён: <why> (строка N)."; an empty
// body raises "Шаблон печатной формы пуст.".
TReportTemplate ReadReportTemplate(const QString& body);
// The body text of a template; ReadReportTemplate gives the template back.
QString WriteReportTemplate(const TReportTemplate& report);

QString ReportBandKindName(TReportBandKind kind);

// A text object placed on a band, as the forms built in code write them.
TReportText ReportText(const QString& name, double left, double top, double width, double height,
                       const QString& text, double size, bool bold = false, bool frame = false,
                       TReportAlign align = TReportAlign::Left);

} // namespace zx
