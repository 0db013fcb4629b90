#include "testsupport/SuiteLabels.h"

#include <set>
#include <sstream>

namespace zx::test {

namespace {
// Filled during static initialisation, hence a function-local object.
std::map<std::string, std::string>& registry()
{
    static std::map<std::string, std::string> labels;
    return labels;
}
} // namespace

bool RegisterSuiteLabels(const char* suite, const char* labels)
{
    std::string& entry = registry()[suite];
    if (!entry.empty())
        entry += ',';
    entry += labels;
    return true;
}

std::string LabelsOfSuite(const std::string& suiteName)
{
    // Parameterised suites are named "Instance/Suite", typed ones "Suite/0":
    // the declaration names the suite itself, any part of the name matches.
    std::set<std::string> found;
    std::istringstream parts(suiteName);
    std::string part;
    while (std::getline(parts, part, '/')) {
        const auto it = registry().find(part);
        if (it == registry().end())
            continue;
        std::istringstream labels(it->second);
        std::string label;
        while (std::getline(labels, label, ','))
            if (!label.empty())
                found.insert(label);
    }
    std::string joined;
    for (const std::string& label : found)
        joined += (joined.empty() ? "" : ",") + label;
    return joined;
}

} // namespace zx::test
