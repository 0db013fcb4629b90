/*
 * Reads request parameters by zero-based position; a missing or malformed one ends in a
 * TRequestFailure, so callers need no check of their own.
 */
#include "appserver/RequestFamily.h"

#include "appserver/base/RequestFailure.h"

#include <QRegularExpression>

namespace zx {

void TRequestFamily::badParameters(const TServerRequest& r, const QString& what)
{
    throw TRequestFailure(kResponseBadParameters,
                          QStringLiteral("Неверные параметры запроса %1: %2").arg(r.kind).arg(what));
}

// Messages count from one: index 0 is reported as parameter 1. The reference points into r and
// must not outlive it.
const TJValue& TRequestFamily::param(const TServerRequest& r, int index)
{
    if (index < 0 || index >= int(r.params.size()))
        badParameters(r, QStringLiteral("нет параметра %1").arg(index + 1));
    return r.params[size_t(index)];
}

QString TRequestFamily::identifier(const TServerRequest& r, int index)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    const TJValue& v = param(r, index);
    // Null becomes an empty name, which the pattern refuses. Trimming comes first because "$" also
    // matches before a final newline.
    const QString name = v.isNull() ? QString() : v.toString().trimmed();
    if (!pattern.match(name).hasMatch())
        badParameters(r, QStringLiteral("недопустимое имя \"%1\"").arg(name));
    return name;
}

} // namespace zx
