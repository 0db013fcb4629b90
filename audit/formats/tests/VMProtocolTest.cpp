#include "audit/formats/AuditFormatsServices.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Files.h"
#include "testsupport/RaisedText.h"
#include "testsupport/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace zx;
using zx::test::RaisedText;

namespace {

QString vpLines(std::initializer_list<const char*> lines)
{
    QString text;
    for (const char* l : lines)
        text += QString::fromUtf8(l) + QStringLiteral("\r\n");
    return text;
}


} // namespace

TEST(StringStorage, FieldsAsTheFileWritesThem)
{
    TStringStorage s(QStringLiteral("1a FF 0  3 abc 5 ab\x0B" "cd 10 rest"));
    EXPECT_EQ(s.readInteger(), 26);
    EXPECT_EQ(s.readInteger(), 255);
    // Length 0: its own blank and the skipped separator.
    EXPECT_EQ(s.readString(), QString());
    EXPECT_EQ(s.readString(), QStringLiteral("abc"));
    EXPECT_EQ(s.readString(), QStringLiteral("ab\r\ncd"));
    // A length past the end of the line gives the rest and no error.
    EXPECT_EQ(s.readString(), QStringLiteral("rest"));
    EXPECT_EQ(s.position(), s.length() + 1);

    const char* bad[] = {"", " 1", "1g", "-1", "FFFFFFFFF"};
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        TStringStorage b(QString::fromLatin1(line));
        EXPECT_THROW(b.readInteger(), ConvertError);
    }
}

TEST(VMProtocolFile, TablesFilledInFileOrder)
{
    TVMProtocol p;
    p.loadFromText(vpLines({"2 2 3 5 Title",
                            "10 1 7 Vendor  8  Model-1 1",
                            "10 2 1 X 1 Y 2",
                            "1 5 Block 6 Блок 1 5 Group",
                            "2 0  0  0 ",
                            "1 2 P1 3 П-1 1 21 4 B line1\x0Bline2 6 0",
                            "1 2 P2 0  2 0 1 0  1 1",
                            "2 2 P3 0  0 0 0 0  1 2",
                            "this line is past the counts and never read"}));
    EXPECT_EQ(p.title, QStringLiteral("Title"));
    ASSERT_EQ(p.models.size(), 2u);
    EXPECT_EQ(p.models[0].ManufacturerCode, 16);
    EXPECT_EQ(p.models[1].vmType_id, 2);
    ASSERT_EQ(p.groups.size(), 2u);
    EXPECT_EQ(p.groups[0].nameLoc, QStringLiteral("Блок 1"));
    EXPECT_EQ(p.groups[1].name, QString());
    ASSERT_EQ(p.parameters.size(), 3u);
    const TVMParameter& p1 = p.parameters[0];
    EXPECT_EQ(p1.read, 1);
    EXPECT_EQ(p1.write, 0x21);
    EXPECT_EQ(p1.bytes, 4);
    EXPECT_EQ(p1.note, QStringLiteral("line1\r\nline2"));
    EXPECT_EQ(p.editorType(p1), QStringLiteral("VMCode"));
    // Code 0 is stored as empty, and a lookup by empty read finds the row.
    EXPECT_EQ(p.parameters[1].write, std::nullopt);
    EXPECT_EQ(p.parameters[2].read, std::nullopt);
    EXPECT_EQ(p.findParameter(2, std::nullopt), &p.parameters[2]);
    EXPECT_EQ(p.findParameter(1, 2), &p.parameters[1]);
    EXPECT_EQ(p.findParameter(1, 3), nullptr);
    EXPECT_EQ(p.findGroup(2), &p.groups[1]);

    // Blanks around both parts go; exactly one joins them.
    EXPECT_EQ(p.getModelName(16, 1), QStringLiteral("Vendor Model-1"));
    EXPECT_EQ(p.getModelName(16, 3), QStringLiteral("Неизвестная модель ТА"));
    EXPECT_EQ(p.vmType(2), QStringLiteral("Снековый ТА"));
    EXPECT_EQ(p.editorTypes.size(), 7u);
}

TEST(VMProtocolFile, EmptyDescriptionAndBrokenOnes)
{
    TVMProtocol empty;
    empty.loadFromText(QStringLiteral("0 0 0 0 \r\n"));
    EXPECT_TRUE(empty.models.empty() && empty.groups.empty() && empty.parameters.empty());
    EXPECT_EQ(empty.title, QString());

    // A line beyond the end of the file and a bad field stop the load; what
    // was read before stays.
    TVMProtocol shortFile;
    EXPECT_EQ(RaisedText([&] { shortFile.loadFromText(vpLines({"2 0 0 0 ", "1 1 1 A 1 B 0"})); }),
              QStringLiteral("List index out of bounds (2)"));
    EXPECT_EQ(shortFile.models.size(), 1u);
    TVMProtocol badField;
    EXPECT_EQ(RaisedText([&] { badField.loadFromText(vpLines({"0 1 0 0 ", "x1 0  0  0 "})); }),
              QStringLiteral("'x1' is not a valid integer value"));
    // Huge counts cost nothing but the error.
    TVMProtocol huge;
    EXPECT_EQ(RaisedText([&] { huge.loadFromText(vpLines({"7FFFFFFF 0 0 0 "})); }),
              QStringLiteral("List index out of bounds (1)"));
    EXPECT_EQ(RaisedText([] { TVMProtocol().loadFromText(QString()); }), QStringLiteral("List index out of bounds (0)"));
}

TEST(VMProtocolFile, FileErrorsAndTheLoaderKeepingThem)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("vmprotocol"));
    EXPECT_EQ(RaisedText([&] { TVMProtocol().loadFromFile(missing); }),
              QStringLiteral("File \"%1\" not found.").arg(missing));
    EXPECT_EQ(RaisedText([&] { TVMProtocol().loadFromFile(dir.path()); }), QStringLiteral("Can not load protocol."));

    // Broken on the first call: later calls raise the same error and do not
    // read again, even when the file has been mended since.
    SaveStringToFile(missing, toCp1251(QStringLiteral("1 0 0 0 \r\n")));
    TVMProtocolLoader loader(missing);
    const QString first = RaisedText([&] { loader.get(); });
    EXPECT_EQ(first, QStringLiteral("List index out of bounds (1)"));
    SaveStringToFile(missing, toCp1251(QStringLiteral("0 0 0 0 \r\n")));
    EXPECT_EQ(RaisedText([&] { loader.get(); }), first);

    // Sound: loaded once, the same object afterwards; texts are Windows-1251.
    SaveStringToFile(missing, toCp1251(QStringLiteral("0 0 0 5 Опись\r\n")));
    TVMProtocolLoader good(missing);
    const TVMProtocol* a = &good.get();
    QFile::remove(missing);
    EXPECT_EQ(&good.get(), a);
    EXPECT_EQ(a->title, QStringLiteral("Опись"));
}

// The description shipped with the program: every block has parameters, every
// parameter a block and a representation the value routines know.
TEST(VMProtocolFile, ShippedDescriptionIsWhole)
{
    TVMProtocol p;
    p.loadFromFile(zx::test::SourceDir() + QStringLiteral("/app/main/vmprotocol"));
    ASSERT_FALSE(p.parameters.empty());
    QSet<QString> groups;
    for (const TVMParameterGroup& g : p.groups)
        groups.insert(g.groupName);
    EXPECT_EQ(groups.size(), 2);
    QSet<QString> representations;
    for (const TVMParameter& par : p.parameters) {
        SCOPED_TRACE(par.name.toStdString());
        EXPECT_NE(p.findGroup(par.par), nullptr);
        EXPECT_LE(par.bytes, 255);
        representations.insert(p.editorType(par));
        // An empty value formats to empty text under every representation.
        EXPECT_NO_THROW(FormatTuningValue(QStringLiteral("00"), p.editorType(par)));
    }
    EXPECT_EQ(representations.size(), 7);
    EXPECT_EQ(p.getModelName(0x10, 3), QStringLiteral("ВендТех Снек-60"));
}

TEST(VMErrorText, MachineCodesAndPortCodes)
{
    EXPECT_EQ(GetVMErrorText(0), QString());
    EXPECT_EQ(GetVMErrorText(1), QStringLiteral("Параметр не считывался"));
    EXPECT_EQ(GetVMErrorText(9), QStringLiteral("Неизвестная ошибка"));
    EXPECT_EQ(GetVMErrorText(11), QStringLiteral("Port owned by other process"));
    EXPECT_EQ(GetVMErrorText(15), QStringLiteral("No device answer detected"));
    EXPECT_EQ(GetVMErrorText(23), QStringLiteral("Tranceive Queue is full"));
    EXPECT_FALSE(GetVMErrorText(10).isEmpty());
    EXPECT_EQ(GetVMErrorText(-9980 + 2), QString::fromLocal8Bit(std::strerror(2)));
    EXPECT_EQ(GetVMErrorText(2147483647), QStringLiteral("Unknown error"));
}
