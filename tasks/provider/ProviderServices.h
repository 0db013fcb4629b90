#pragma once

#include <QString>

namespace zx {

// What the program's start gives the provider's windows; the rest of the
// program reaches it through tasks/TasksServices.h.

// The address of the vendor's promotions "version.txt" (the user's ini);
// the promotions window reads the pages beside it. Empty: none is set.
void SetPromotionsVersionUrl(const QString& url);
QString PromotionsVersionUrl();

} // namespace zx
