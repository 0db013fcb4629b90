/*
 * Splits a link at its first dash: "12-345" hands "12" and "345" to StrToInt, and without a dash
 * both ids are 0.
 */
#include "core/text/DocumentLink.h"

#include "core/text/Format.h"

namespace zx {

int ExtractDocTableId(const QString& link)
{
    const qsizetype dash = link.indexOf(u'-');
    return dash < 0 ? 0 : StrToInt(link.left(dash));
}

int ExtractDocRecId(const QString& link)
{
    const qsizetype dash = link.indexOf(u'-');
    return dash < 0 ? 0 : StrToInt(link.mid(dash + 1));
}

} // namespace zx
