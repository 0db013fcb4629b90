/*
 * Checks a list of values against a layout string, one letter for each value, and tells where the
 * two part. FollowsLayout splits the layout into a fixed part and an optional repeated group, then
 * walks both with one running index, asking fitsLetter about each value. It stops at the first
 * mismatch; the text goes to why only if the caller gave one.
 */
#include "core/services/KernelLayout.h"

namespace zx::kernel {

namespace {

bool fitsLetter(char letter, const TJValue& v, TWideLetters wide)
{
    switch (letter) {
    case 'i':
    case 'y':
        return v.type() == TJValueType::Int8 || v.type() == TJValueType::Int16 || v.type() == TJValueType::Int32;
    case 'l':
    case 'u':
        // Exact still lets either letter take Int64 or UInt32; a narrower integer passes only with
        // AnyInteger.
        if (wide == TWideLetters::AnyInteger)
            return v.isInteger();
        return v.type() == TJValueType::Int64 || v.type() == TJValueType::UInt32;
    case 'o':
        return v.type() == TJValueType::Bool;
    case 'd':
    case 'c':
        return v.isFloat();
    case 't':
        return v.type() == TJValueType::DateTime;
    case 's':
        return v.isText();
    default:
        return false;
    }
}

} // namespace

bool FollowsLayout(std::string_view layout, const std::vector<TJValue>& values, QString* why, TWideLetters wide)
{
    auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    auto notLetter = [&](size_t i, char letter) {
        return fail(QStringLiteral("value %1 (%2) is not '%3'").arg(i).arg(DescribeValue(values[i])).arg(letter));
    };
    if (layout == "*")
        return true;
    if (!layout.empty() && layout.front() == '?') {
        if (values.empty())
            return true;
        layout.remove_prefix(1);
    }
    std::string_view fixed = layout;
    std::string_view group;
    if (const size_t open = layout.find('['); open != std::string_view::npos) {
        fixed = layout.substr(0, open);
        // The brackets are cut off by position: for "i[s]" open is 1, so the group is 4 - 1 - 2 =
        // 1 character, "s".
        group = layout.substr(open + 1, layout.size() - open - 2);
    }
    size_t i = 0;
    for (char letter : fixed) {
        if (i >= values.size())
            return fail(QStringLiteral("%1 values where %2 are needed").arg(values.size()).arg(fixed.size()));
        if (!fitsLetter(letter, values[i], wide))
            return notLetter(i, letter);
        ++i;
    }
    // Zero groups are accepted. With "diii[iid]", 4 or 7 values can pass, while 9 end as an
    // incomplete group at value 9.
    while (!group.empty() && i < values.size()) {
        for (char letter : group) {
            if (i >= values.size())
                return fail(QStringLiteral("an incomplete group at value %1").arg(i));
            if (!fitsLetter(letter, values[i], wide))
                return notLetter(i, letter);
            ++i;
        }
    }
    if (i != values.size())
        return fail(QStringLiteral("%1 values too many").arg(values.size() - i));
    return true;
}

} // namespace zx::kernel
