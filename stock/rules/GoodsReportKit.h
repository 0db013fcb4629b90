#pragma once

#include "framework/report/ReportTemplate.h"

#include <QString>

#include <initializer_list>
#include <utility>

namespace zx {

// The bricks the goods documents' print forms are laid out with: texts,
// bands, rows of framed cells, the fields and the quantities they print,
// and the queries that read a document by the report variable ID.
class TGoodsReportKit {
public:
    // "[<dataSet."field">]"
    static QString field(const QString& dataSet, const QString& field);
    // A quantity as "### ### ##0.##", a zero left out.
    static QString quantity(const QString& dataSet, const QString& field);
    static TReportText text(const QString& name, double left, double top, double width, double height,
                            const QString& text, bool frame = false, double size = 9, bool bold = false);
    static TReportBand band(TReportBandKind kind, const QString& name, double height,
                            const QString& dataSet = QString());
    // Framed cells across the band from its left edge, each of its width;
    // alignRight: the cells (counted from 1) whose text goes to the right.
    static void row(TReportBand& band, const QString& prefix, double height,
                    std::initializer_list<std::pair<double, QString>> cells, bool heading,
                    std::initializer_list<int> alignRight = {});
    // A query of the report with one parameter, the report variable ID.
    static TReportQueryDef byId(const QString& name, const QString& sql);
    // The page footer every print of an issue ends its pages with: the
    // waybill packet's title (empty outside a packet) before "Страница n из m".
    static TReportBand packetFooter(double width);
};

} // namespace zx
