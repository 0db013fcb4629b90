#pragma once

#include <QString>

namespace zx {

// Document links "tableId-docId".
int ExtractDocTableId(const QString& link);
int ExtractDocRecId(const QString& link);

} // namespace zx
