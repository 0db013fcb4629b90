#pragma once

#include <QString>
#include <QStringList>

namespace zx {

// What the command line gives the login dialog. Arguments beginning with
// "/TITLE" (exact case) only prefix the title; the others are counted: three
// are login, host and port; four or more are login, password, host and port,
// and the dialog then confirms itself.
struct TCommandLine {
    int count = 0; // the counted arguments
    QString login;
    QString password;
    QString host;
    QString port;
    // The text after "/TITLE" of each such argument, in order.
    QStringList titles;
    // Index of the password in the argument list (the program at 0); -1 none.
    int passwordIndex = -1;

    bool fillsFields() const { return count >= 3; }
    bool confirmsItself() const { return count >= 4; }
};

// arguments[0] is the program.
TCommandLine ParseCommandLine(const QStringList& arguments);

// Parses argv and blanks the password in the process's own argument memory,
// so that the process list shows it no longer than start-up lasts.
TCommandLine ReadCommandLine(int argc, char** argv);

} // namespace zx
