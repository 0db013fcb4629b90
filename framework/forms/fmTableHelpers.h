#pragma once

#include <QIcon>
#include <QList>

#include <cstdint>

class QStyle;

// The list form's sources share these; as one unity batch may hold several of
// those sources, the names are the library's own rather than file-local.

namespace zx {

class TField;

// A value counts as set when its text is neither empty nor "0".
bool TableFieldIsSet(const TField* field, int64_t record);

// The picture column indexes these by folder and deletion mark: element,
// marked element, folder, marked folder.
QList<QIcon> TableRowPictures(QStyle* style);

} // namespace zx
