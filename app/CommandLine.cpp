#include "app/CommandLine.h"

#include <cstring>

namespace zx {

TCommandLine ParseCommandLine(const QStringList& arguments)
{
    static const QString kTitle = QStringLiteral("/TITLE");
    TCommandLine line;
    QStringList counted;
    QList<int> indexes;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(kTitle)) {
            line.titles.append(arguments[i].mid(kTitle.size()));
        } else {
            counted.append(arguments[i]);
            indexes.append(i);
        }
    }
    line.count = int(counted.size());
    if (line.count == 3) {
        line.login = counted[0];
        line.host = counted[1];
        line.port = counted[2];
    } else if (line.count >= 4) {
        line.login = counted[0];
        line.password = counted[1];
        line.host = counted[2];
        line.port = counted[3];
        line.passwordIndex = indexes[1];
    }
    return line;
}

TCommandLine ReadCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    TCommandLine line = ParseCommandLine(arguments);
    if (line.passwordIndex > 0 && line.passwordIndex < argc && argv[line.passwordIndex])
        std::memset(argv[line.passwordIndex], 0, std::strlen(argv[line.passwordIndex]));
    return line;
}

} // namespace zx
