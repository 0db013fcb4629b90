#pragma once

#include <QString>

#include <functional>

namespace zx::test {

// The message of the zx::Error the work raises, or "(no error)": one text to
// compare, so a case table can hold the expected errors beside the values.
QString RaisedText(const std::function<void()>& work);

} // namespace zx::test
