#pragma once

#include <QString>

class QWidget;

// The card form's sources share these; as one unity batch may hold several of
// those sources, the names are the library's own rather than file-local.

namespace zx {

class TCardPage;

TCardPage* CardPageOf(QWidget* frame);

bool CardSameText(const QString& a, const QString& b);

// The hourglass for the length of a scope.
struct TCardWaitCursor {
    TCardWaitCursor();
    ~TCardWaitCursor();
};

} // namespace zx
