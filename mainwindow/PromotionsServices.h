#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace zx {

// The body of the promotions "version.txt": a whole decimal number with
// blanks around it; anything else (a sign, letters, a path, an overflow) is
// no version. The poller and the promotions window read it alike.
std::optional<qint64> ParsePromotionsVersion(const QByteArray& body);

} // namespace zx
