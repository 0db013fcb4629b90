#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>
#include <vector>

using namespace zx;

namespace {

struct ArgCase {
    const char* name;
    QStringList args; // without the program
    int count;
    QString login, password, host, port;
    bool confirms;
    QStringList titles;
    friend void PrintTo(const ArgCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineTable : public ::testing::TestWithParam<ArgCase> {};

TEST_P(CommandLineTable, FillsTheFieldsByTheCountedArguments)
{
    const ArgCase& c = GetParam();
    const TCommandLine line = ParseCommandLine(QStringList{QStringLiteral("zx")} + c.args);
    EXPECT_EQ(line.count, c.count);
    EXPECT_EQ(line.login, c.login);
    EXPECT_EQ(line.password, c.password);
    EXPECT_EQ(line.host, c.host);
    EXPECT_EQ(line.port, c.port);
    EXPECT_EQ(line.confirmsItself(), c.confirms);
    EXPECT_EQ(line.titles, c.titles);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTable,
    ::testing::Values(
        ArgCase{"none", {}, 0, "", "", "", "", false, {}},
        ArgCase{"two", {"Admin", "host"}, 2, "", "", "", "", false, {}},
        ArgCase{"three", {"Admin", "srv", "7001"}, 3, "Admin", "", "srv", "7001", false, {}},
        ArgCase{"four", {"Admin", "secret", "srv", "7001"}, 4, "Admin", "secret", "srv", "7001", true, {}},
        ArgCase{"fiveWithTitle", {"Admin", "secret", "srv", "7001", "/TITLEHQ"}, 4, "Admin", "secret", "srv",
                "7001", true, {"HQ"}},
        // The title argument is not counted: a three-argument line stays one.
        ArgCase{"threeAndTitle", {"Admin", "srv", "7001", "/TITLEHQ"}, 3, "Admin", "", "srv", "7001", false,
                {"HQ"}},
        ArgCase{"titleFirst", {"/TITLE Склад", "Admin", "", "srv", "7001"}, 4, "Admin", "", "srv", "7001", true,
                {" Склад"}},
        // Exact case only: "/title" is an ordinary argument.
        ArgCase{"lowerCaseTitle", {"Admin", "srv", "/titleX"}, 3, "Admin", "", "srv", "/titleX", false, {}},
        ArgCase{"twoTitles", {"/TITLEA", "/TITLEB"}, 0, "", "", "", "", false, {"A", "B"}},
        ArgCase{"more", {"Admin", "p", "srv", "7001", "extra"}, 5, "Admin", "p", "srv", "7001", true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Writable argument memory, as the process gets it.
struct Argv {
    explicit Argv(std::vector<std::string> args) : storage(std::move(args))
    {
        for (std::string& s : storage)
            pointers.push_back(s.data());
    }
    int argc() const { return int(pointers.size()); }
    char** argv() { return pointers.data(); }
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

TEST(CommandLine, BlanksThePasswordInTheArgumentMemory)
{
    Argv a({"zx", "/TITLEHQ", "Admin", "s3cr3t", "srv", "7001"});
    const TCommandLine line = ReadCommandLine(a.argc(), a.argv());
    EXPECT_EQ(line.password, "s3cr3t");
    EXPECT_EQ(line.passwordIndex, 3);
    EXPECT_EQ(std::string(a.storage[3].c_str(), 6), std::string(6, '\0'));
    EXPECT_STREQ(a.argv()[2], "Admin");
    EXPECT_STREQ(a.argv()[4], "srv");
    EXPECT_STREQ(a.argv()[5], "7001");
    EXPECT_STREQ(a.argv()[1], "/TITLEHQ");
}

TEST(CommandLine, LeavesTheArgumentsAloneWithoutAPassword)
{
    Argv a({"zx", "Admin", "srv", "7001"});
    const TCommandLine line = ReadCommandLine(a.argc(), a.argv());
    EXPECT_EQ(line.passwordIndex, -1);
    EXPECT_STREQ(a.argv()[1], "Admin");
    EXPECT_STREQ(a.argv()[2], "srv");
    EXPECT_STREQ(a.argv()[3], "7001");
}

} // namespace
