/*
 * Edits one text field of a card's record in a plain text box, with commands for clipboard, file,
 * search, font and XML layout. loadText() brings the field's value into the box; changes go back
 * through textEdited(), which puts a browsing dataset into editing and stores the text. m_loading
 * separates the two directions, so that showing a value is not taken for a change. For XML, Qt's
 * reader first checks that the text is well formed, then xmlTokens() cuts it into pieces that
 * PrettyXml() puts on indented lines.
 */
#include "framework/forms/frMemo.h"

#include "framework/base/CommandIcons.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCard.h"

#include "core/data/DataSet.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/GuiCommon.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QTextStream>
#include <QToolBar>
#include <QVBoxLayout>
#include <QXmlStreamReader>

namespace zx {

namespace {

// Cut into markup and text, as written: a markup token is whole ("<a x='>'>",
// a comment, CDATA, a declaration), text runs keep their entities.
struct TXmlToken {
    // Empty is a self-closing tag and leaves the depth alone. CDATA counts as Text, so it can
    // share a line with the element around it.
    enum Kind { Start, End, Empty, Other, Text } kind;
    QString text;
};

// Every character lands in exactly one token, so joining the tokens gives back the input. An
// unclosed construct runs to the end of the text, which also ends the loop. For <a>1</a> the
// result is Start, Text, End.
std::vector<TXmlToken> xmlTokens(const QString& xml)
{
    std::vector<TXmlToken> out;
    qsizetype i = 0;
    const qsizetype n = xml.size();
    while (i < n) {
        if (xml[i] != u'<') {
            qsizetype j = xml.indexOf(u'<', i);
            if (j < 0)
                j = n;
            out.push_back({TXmlToken::Text, xml.mid(i, j - i)});
            i = j;
            continue;
        }
        qsizetype end = -1;
        TXmlToken::Kind kind = TXmlToken::Other;
        // Comments, CDATA and instructions are recognised before ordinary tags, because a > or a
        // lone quote inside them would mislead the tag scan below.
        if (xml.mid(i, 4) == u"<!--") {
            // The search starts behind the opening four characters, so the dashes of <!--> are not
            // taken for the closing ones as well.
            end = xml.indexOf(QStringLiteral("-->"), i + 4);
            end = end < 0 ? n : end + 3;
        } else if (xml.mid(i, 9) == u"<![CDATA[") {
            end = xml.indexOf(QStringLiteral("]]>"), i + 9);
            end = end < 0 ? n : end + 3;
            kind = TXmlToken::Text;
        } else if (xml.mid(i, 2) == u"<?") {
            end = xml.indexOf(QStringLiteral("?>"), i + 2);
            end = end < 0 ? n : end + 2;
        } else {
            QChar quote;
            qsizetype j = i + 1;
            int brackets = 0;
            // A > ends the tag only outside quotes and square brackets. In <a x='>'> the first one
            // is passed over because quote is set; in <!DOCTYPE a [<!ELEMENT a ANY>]> the inner
            // one is passed over because brackets is 1.
            for (; j < n; ++j) {
                const QChar c = xml[j];
                if (!quote.isNull()) {
                    if (c == quote)
                        quote = QChar();
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'[') {
                    ++brackets;
                } else if (c == u']') {
                    --brackets;
                } else if (c == u'>' && brackets <= 0) {
                    break;
                }
            }
            end = j < n ? j + 1 : n;
            const QString tag = xml.mid(i, end - i);
            if (tag.startsWith(QStringLiteral("<!")))
                kind = TXmlToken::Other;
            else if (tag.startsWith(QStringLiteral("</")))
                kind = TXmlToken::End;
            else if (tag.endsWith(QStringLiteral("/>")))
                kind = TXmlToken::Empty;
            else
                kind = TXmlToken::Start;
        }
        out.push_back({kind, xml.mid(i, end - i)});
        i = end;
    }
    return out;
}

// Holds only the input; the search itself is the memo's findNext(), which continues from the
// memo's cursor. The dialog is a child of the memo, so the captured pointer stays valid as long as
// the dialog lives.
class TFindDialog : public QDialog {
public:
    explicit TFindDialog(TfrMemo* memo) : QDialog(memo)
    {
        setWindowTitle(Translate(QStringLiteral("Найти")));
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        matchCase = new QCheckBox(Translate(QStringLiteral("С учетом регистра")), this);
        auto* next = new QPushButton(Translate(QStringLiteral("Найти далее")), this);
        next->setDefault(true);
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(next);
        layout->addLayout(row);
        layout->addWidget(matchCase);
        connect(next, &QPushButton::clicked, this,
                [this, memo] { Guarded([&] { memo->findNext(edit->text(), matchCase->isChecked()); }); });
        // finished is also emitted on Escape and when the window is closed, so the last text is
        // kept however the dialog ends. findClick() reads it back under the same key.
        connect(this, &QDialog::finished, this, [this] {
            Guarded([this] {
                TFmInterface::fmManager()->putValue(QString(), QString(), QStringLiteral("findDialogText"),
                                                    edit->text());
            });
        });
    }
    QLineEdit* edit = nullptr;
    QCheckBox* matchCase = nullptr;
};

} // namespace

TfrMemo::TfrMemo(TfmCard* owner, const QString& fieldName, QWidget* parent)
    : QWidget(parent), card(owner), m_fieldName(fieldName)
{
    if (card)
        fmInterface = card->fmInterface();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    layout->addWidget(toolBar);
    memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("memo"));
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(memo, 1);

    // Takes handlers without arguments or result. Their bodies run inside Guarded because some of
    // them throw, as saveToFileClick() does, and Qt does not support exceptions leaving a slot.
    const auto make = [this](const QString& name, const QString& hint, void (TfrMemo::*handler)()) {
        QAction* a = toolBar->addAction(Translate(hint));
        a->setObjectName(name);
        a->setToolTip(Translate(hint));
        connect(a, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
        return a;
    };
    mnCopy = make(QStringLiteral("mnCopy"), QStringLiteral("Копировать"), &TfrMemo::copyClick);
    mnPaste = make(QStringLiteral("mnPaste"), QStringLiteral("Вставить"), &TfrMemo::pasteClick);
    mnSaveToFile = make(QStringLiteral("mnSaveToFile"), QStringLiteral("Сохранить в файл..."), &TfrMemo::saveToFileClick);
    toolBar->addSeparator();
    mnFind = make(QStringLiteral("mnFind"), QStringLiteral("Найти..."), &TfrMemo::findClick);
    mnFont = make(QStringLiteral("mnFont"), QStringLiteral("Шрифт..."), &TfrMemo::fontClick);
    // Wired by hand because formatXml() returns bool and does not fit the handler type of make().
    // The action stays hidden until it is shown explicitly.
    mnXmlFormatting = toolBar->addAction(Translate(QStringLiteral("Отформатировать XML")));
    mnXmlFormatting->setObjectName(QStringLiteral("mnXmlFormatting"));
    mnXmlFormatting->setVisible(false);
    DecorateCommandBar(toolBar);
    connect(mnXmlFormatting, &QAction::triggered, this, [this] { Guarded([this] { formatXml(); }); });
    // With WidgetShortcut the keys work only while the text box itself has the focus.
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), memo, nullptr, nullptr, Qt::WidgetShortcut);
    connect(find, &QShortcut::activated, this, [this] { Guarded([this] { findClick(); }); });
    // Fires for setPlainText() from code as well as for typing: loadText() has to suppress it,
    // while copyFrom() depends on it.
    connect(memo, &QPlainTextEdit::textChanged, this, [this] { Guarded([this] { textEdited(); }); });
}

TfrMemo::~TfrMemo() = default;

TDataSet* TfrMemo::dataSet() const
{
    return card ? &card->table : nullptr;
}

// A missing card, an inactive or empty dataset and an unknown field all show as empty text.
void TfrMemo::loadText()
{
    TDataSet* ds = dataSet();
    m_loading = true;
    // The guard resets the flag even if reading the field throws; otherwise later typing would no
    // longer reach the field.
    const auto done = qScopeGuard([this] { m_loading = false; });
    TField* f = ds && ds->active() ? ds->findField(m_fieldName) : nullptr;
    const QString text = f && !ds->isEmpty() ? f->asString() : QString();
    // setPlainText() resets the cursor and the undo history, so equal text is left alone.
    if (memo->toPlainText() != text)
        memo->setPlainText(text);
}

void TfrMemo::textEdited()
{
    if (m_loading)
        return;
    TDataSet* ds = dataSet();
    if (ds && ds->active()) {
        if (TField* f = ds->findField(m_fieldName)) {
            const QString text = memo->toPlainText();
            // Comparing first keeps a change that ends in the same text from starting an edit.
            // edit() is called only from Browse, so an edit or insert already under way goes on.
            if (f->asString() != text) {
                if (ds->state() == TDataSetState::Browse)
                    ds->edit();
                f->setAsString(text);
            }
        }
    }
    // Judged by the box rather than the field, so the caption follows the typing. loadText() does
    // not get this far because of m_loading; updateCaption() sets the caption from the field
    // instead.
    if (card)
        card->setFrameCaption(this,
                              memo->document()->isEmpty()
                                  ? Translate(pageCaption)
                                  : Translate(pageCaption) + Translate(QStringLiteral(" (указано)")),
                              false);
}

void TfrMemo::updateCaption()
{
    TDataSet* ds = dataSet();
    if (!card || !ds || !ds->active())
        return;
    TField* f = ds->findField(m_fieldName);
    // Only a truly empty string counts as not filled; a text of blanks still gets the suffix.
    const bool filled = f && !ds->isEmpty() && !f->asString().isEmpty();
    card->setFrameCaption(this, filled ? Translate(pageCaption) + Translate(QStringLiteral(" (указано)"))
                                       : Translate(pageCaption),
                          false);
}

void TfrMemo::copyFrom(TfrMemo& source)
{
    if (memo->isReadOnly())
        return;
    // Done without m_loading on purpose: the change signal leads to textEdited(), which stores the
    // copied text in this page's field.
    memo->setPlainText(source.memo->toPlainText());
}

void TfrMemo::loadSettings()
{
    if (!fmInterface)
        return;
    // The key starts with the object name, so the name has to be set before loading and be the
    // same when saving.
    const QString stored = fmInterface->getValue(objectName() + QStringLiteral("_font"), QString()).toString();
    if (stored.isEmpty())
        return;
    // Starts from the box's present font. The colour is parsed because the stored form carries
    // one, but it is not applied; saveSettings() writes 0 in its place.
    QFont font = memo->font();
    int color = 0;
    try {
        StrToFont(stored, font, color);
    } catch (const Error&) {
        // A hand-edited font that no longer reads keeps the default.
        return;
    }
    memo->setFont(font);
}

void TfrMemo::saveSettings()
{
    if (fmInterface)
        fmInterface->putValue(objectName() + QStringLiteral("_font"), FontToStr(memo->font(), 0));
}

// Searches forward only and does not wrap: after the last hit it reports that nothing was found
// and leaves the cursor where it is. An empty search text ends the same way.
bool TfrMemo::findNext(const QString& what, bool matchCase)
{
    QString text = memo->toPlainText();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    const QTextCursor cursor = memo->textCursor();
    // One past the start of a selection, so that the current hit is not found again. With "aa"
    // selected at 0 in "aaa", the search restarts at 1 and finds the overlapping hit there.
    const qsizetype start = cursor.selectionStart() + (cursor.hasSelection() ? 1 : 0);
    const qsizetype at = what.isEmpty() ? -1
                                        : text.indexOf(what, start, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (at < 0) {
        ShowInfo(QStringLiteral("Искомый элемент не найден."));
        return false;
    }
    // The first call places the anchor and the second extends the selection: three characters
    // found at 5 select positions 5 to 8.
    QTextCursor found(memo->document());
    found.setPosition(int(at));
    found.setPosition(int(at + what.size()), QTextCursor::KeepAnchor);
    memo->setTextCursor(found);
    return true;
}

// Returns a null string for text that is not well formed, which formatXml() tests with isNull().
// For <a><b>1</b></a> it gives three lines: <a>, then <b>1</b> indented by two blanks, then </a>.
QString TfrMemo::PrettyXml(const QString& xml)
{
    {
        // The tokenizer does not check nesting or syntax, so bad input has to be stopped here.
        // atEnd() also turns true on an error, which ends the loop.
        QXmlStreamReader check(xml);
        while (!check.atEnd())
            check.readNext();
        if (check.hasError())
            return QString();
    }
    const std::vector<TXmlToken> tokens = xmlTokens(xml);
    QString out;
    int depth = 0;
    // The line break is written before each line except the first, so the result has none at its
    // end. The indent is two blanks per level; depth 2 gives four.
    const auto line = [&](const QString& s) {
        if (!out.isEmpty())
            out += u'\n';
        out += QString(depth * 2, u' ') + s;
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const TXmlToken& t = tokens[i];
        switch (t.kind) {
        case TXmlToken::Start:
            // An element holding one text (or nothing) stays on one line.
            if (i + 2 < tokens.size() && tokens[i + 1].kind == TXmlToken::Text &&
                tokens[i + 2].kind == TXmlToken::End) {
                // The text is not trimmed here, as blanks inside a text-only element may be
                // content. Adding 2 to i, with the loop's own step, continues after the end tag.
                line(t.text + tokens[i + 1].text + tokens[i + 2].text);
                i += 2;
            } else if (i + 1 < tokens.size() && tokens[i + 1].kind == TXmlToken::End) {
                line(t.text + tokens[i + 1].text);
                i += 1;
            } else {
                line(t.text);
                ++depth;
            }
            break;
        case TXmlToken::End:
            // Lowered before the line is written, so that the end tag lines up with its start tag.
            depth = std::max(0, depth - 1);
            line(t.text);
            break;
        // Reached for text next to child elements. It is trimmed and gets its own line; if it
        // spans several lines, only the first is indented.
        case TXmlToken::Text:
            // Between elements, layout blanks are not content.
            if (!t.text.trimmed().isEmpty())
                line(t.text.trimmed());
            break;
        // Self-closing tags, comments, instructions and declarations open no level, so the depth
        // stays.
        default:
            line(t.text);
        }
    }
    return out;
}

// Returns true only if the text was rewritten. Blank, malformed or already formatted text leaves
// field and box untouched.
bool TfrMemo::formatXml()
{
    TDataSet* ds = dataSet();
    if (!ds || !ds->active())
        return false;
    const QString text = memo->toPlainText();
    if (text.trimmed().isEmpty())
        return false;
    const QString pretty = PrettyXml(text);
    if (pretty.isNull() || pretty == text)
        return false;
    TField* f = ds->fieldByName(m_fieldName);
    if (ds->state() == TDataSetState::Browse)
        ds->edit();
    // The field is written first and the box is then filled from it by loadText(), so textEdited()
    // does not handle the same change again.
    f->setAsString(pretty);
    loadText();
    return true;
}

void TfrMemo::copyClick()
{
    // selectedText() separates paragraphs with U+2029 instead of a line feed, so these are turned
    // into line feeds; toPlainText() already uses them.
    const QTextCursor cursor = memo->textCursor();
    QApplication::clipboard()->setText(cursor.hasSelection() ? cursor.selectedText().replace(QChar(0x2029), u'\n')
                                                             : memo->toPlainText());
}

void TfrMemo::pasteClick()
{
    memo->paste();
}

void TfrMemo::saveToFileClick()
{
    const QString name = QFileDialog::getSaveFileName(
        this, QString(), QString(), Translate(QStringLiteral("Текстовые файлы (*.txt)")) + QStringLiteral(";;") +
                                        Translate(QStringLiteral("Все файлы (*.*)")));
    // An empty name means the user cancelled the dialog.
    if (name.isEmpty())
        return;
    QFile file(name.contains(u'.') ? name : name + QStringLiteral(".txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw Error(file.errorString());
    // The temporary stream is destroyed at the end of the statement and flushes into the file
    // before the file closes.
    QTextStream(&file) << memo->toPlainText();
}

// The dialog is created once and found again by its object name, so it keeps its text and options
// between calls. The stored search text is read only at creation.
void TfrMemo::findClick()
{
    auto* dialog = findChild<QDialog*>(QStringLiteral("findDialog"));
    if (!dialog) {
        auto* find = new TFindDialog(this);
        find->setObjectName(QStringLiteral("findDialog"));
        find->edit->setText(
            TFmInterface::fmManager()->getValue(QString(), QString(), QStringLiteral("findDialogText"), QString()).toString());
        dialog = find;
    }
    dialog->show();
    dialog->raise();
}

void TfrMemo::fontClick()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, memo->font(), this);
    // Only the box changes here; the font reaches the settings when saveSettings() runs.
    if (ok)
        memo->setFont(font);
}

} // namespace zx
