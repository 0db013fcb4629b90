/*
 * Gives the card's sources a page cast, a case-insensitive name comparison and a wait cursor bound
 * to a scope.
 */
#include "framework/forms/fmCardHelpers.h"

#include "framework/forms/CardPage.h"

#include <QGuiApplication>
#include <QWidget>

namespace zx {

TCardPage* CardPageOf(QWidget* frame)
{
    // Yields null for a null frame and for one that is no card page.
    return dynamic_cast<TCardPage*>(frame);
}

bool CardSameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

TCardWaitCursor::TCardWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
TCardWaitCursor::~TCardWaitCursor() { QGuiApplication::restoreOverrideCursor(); }

} // namespace zx
