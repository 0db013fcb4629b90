/*
 * Finds the Russian captions in a form's object tree and replaces them with translations, again at
 * each language switch. The constructor walks the tree and, for each object, runs the registered
 * handlers whose class it inherits; these hand the recorder a reader and a writer for one text at
 * a time. Unless told otherwise, the recorder keeps only texts that hold Cyrillic. translate()
 * then goes through that list, not the tree, so objects added to the form after recording are not
 * covered. The handler registry is shared by all forms, and a class must be registered before a
 * form that needs it is recorded.
 */
#include "core/gui/FormTranslator.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBox>
#include <QTreeWidget>
#include <QVariant>

#include <algorithm>

namespace zx {

namespace {

// One letter in the range is enough, so a mixed text such as "PDF-файл" counts, while "OK", "123"
// and an empty text do not.
bool holdsCyrillic(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF; });
}

// Texts that every widget may carry.
void recordWidget(QObject* object, TFormTextRecorder& r)
{
    // The cast depends on recordTree(), which runs a handler only for objects that inherit the
    // class it was registered with; the static casts in the other handlers rest on the same check.
    auto* w = static_cast<QWidget*>(object);
    // The form's caption, a dialog's, a dock's: whatever carries a window title.
    r.add(w, [](QWidget* x) { return x->windowTitle(); }, [](QWidget* x, const QString& t) { x->setWindowTitle(t); });
    // Each text gets an entry of its own, so a tool tip that the program replaces later does not
    // stop the title or the status tip from being translated.
    r.add(w, [](QWidget* x) { return x->toolTip(); }, [](QWidget* x, const QString& t) { x->setToolTip(t); });
    r.add(w, [](QWidget* x) { return x->statusTip(); }, [](QWidget* x, const QString& t) { x->setStatusTip(t); });
    r.add(w, [](QWidget* x) { return x->whatsThis(); }, [](QWidget* x, const QString& t) { x->setWhatsThis(t); });
}

// A label that shows data is recorded too if it holds Cyrillic at this moment;
// kNoTranslateProperty on the label keeps it out.
void recordLabel(QObject* object, TFormTextRecorder& r)
{
    r.add(static_cast<QLabel*>(object), [](QLabel* x) { return x->text(); },
          [](QLabel* x, const QString& t) { x->setText(t); });
}

// Registered for the abstract base, so push buttons, check boxes, radio buttons and tool buttons
// all come through here.
void recordButton(QObject* object, TFormTextRecorder& r)
{
    r.add(static_cast<QAbstractButton*>(object), [](QAbstractButton* x) { return x->text(); },
          [](QAbstractButton* x, const QString& t) { x->setText(t); });
}

void recordGroupBox(QObject* object, TFormTextRecorder& r)
{
    r.add(static_cast<QGroupBox*>(object), [](QGroupBox* x) { return x->title(); },
          [](QGroupBox* x, const QString& t) { x->setTitle(t); });
}

void recordComboBox(QObject* object, TFormTextRecorder& r)
{
    auto* combo = static_cast<QComboBox*>(object);
    // Items are followed by index. If the list has become shorter, the reader gives an empty
    // string, which no longer matches the caption last shown, so translate() skips the entry
    // before the writer runs with a stale index.
    for (int i = 0; i < combo->count(); ++i) {
        r.add(combo, [i](QComboBox* x) { return i < x->count() ? x->itemText(i) : QString(); },
              [i](QComboBox* x, const QString& t) { x->setItemText(i, t); });
    }
}

// One handler serves three classes that have no common base with a placeholder, so it finds out
// the type itself. Only the placeholder is recorded, not the text being edited.
void recordPlaceholders(QObject* object, TFormTextRecorder& r)
{
    if (auto* edit = qobject_cast<QLineEdit*>(object))
        r.add(edit, [](QLineEdit* x) { return x->placeholderText(); },
              [](QLineEdit* x, const QString& t) { x->setPlaceholderText(t); });
    else if (auto* text = qobject_cast<QTextEdit*>(object))
        r.add(text, [](QTextEdit* x) { return x->placeholderText(); },
              [](QTextEdit* x, const QString& t) { x->setPlaceholderText(t); });
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(object))
        r.add(plain, [](QPlainTextEdit* x) { return x->placeholderText(); },
              [](QPlainTextEdit* x, const QString& t) { x->setPlaceholderText(t); });
}

// Pages are followed by their widget, not their index, so that a page moved or
// inserted later keeps its own caption.
void recordTabWidget(QObject* object, TFormTextRecorder& r)
{
    auto* tabs = static_cast<QTabWidget*>(object);
    for (int i = 0; i < tabs->count(); ++i) {
        // The QPointer turns null when the page is deleted, and indexOf() gives -1 for a page
        // taken out of the tabs. In both cases the reader gives an empty text and the writer does
        // nothing.
        QPointer<QWidget> page = tabs->widget(i);
        r.add(tabs,
              [page](QTabWidget* x) { return page ? x->tabText(x->indexOf(page)) : QString(); },
              [page](QTabWidget* x, const QString& t) {
                  if (page && x->indexOf(page) >= 0)
                      x->setTabText(x->indexOf(page), t);
              });
        r.add(tabs,
              [page](QTabWidget* x) { return page ? x->tabToolTip(x->indexOf(page)) : QString(); },
              [page](QTabWidget* x, const QString& t) {
                  if (page && x->indexOf(page) >= 0)
                      x->setTabToolTip(x->indexOf(page), t);
              });
    }
}

// A free-standing tab bar; those of tab widgets and of the window area follow
// their owners.
void recordTabBar(QObject* object, TFormTextRecorder& r)
{
    auto* bar = static_cast<QTabBar*>(object);
    if (qobject_cast<QTabWidget*>(bar->parent()) || qobject_cast<QMdiArea*>(bar->parent()))
        return;
    // These tabs have no page widget to hold on to, so they are followed by position: after tabs
    // are moved, an entry may read another tab's caption and is then skipped unless the two are
    // equal.
    for (int i = 0; i < bar->count(); ++i) {
        r.add(bar, [i](QTabBar* x) { return x->tabText(i); },
              [i](QTabBar* x, const QString& t) { x->setTabText(i, t); });
        r.add(bar, [i](QTabBar* x) { return x->tabToolTip(i); },
              [i](QTabBar* x, const QString& t) { x->setTabToolTip(i, t); });
    }
}

void recordToolBox(QObject* object, TFormTextRecorder& r)
{
    auto* box = static_cast<QToolBox*>(object);
    for (int i = 0; i < box->count(); ++i) {
        // The entry holds the page and asks for its index at each read and write, so a page
        // inserted before it does not shift the caption.
        QPointer<QWidget> page = box->widget(i);
        r.add(box,
              [page](QToolBox* x) { return page ? x->itemText(x->indexOf(page)) : QString(); },
              [page](QToolBox* x, const QString& t) {
                  if (page && x->indexOf(page) >= 0)
                      x->setItemText(x->indexOf(page), t);
              });
        r.add(box,
              [page](QToolBox* x) { return page ? x->itemToolTip(x->indexOf(page)) : QString(); },
              [page](QToolBox* x, const QString& t) {
                  if (page && x->indexOf(page) >= 0)
                      x->setItemToolTip(x->indexOf(page), t);
              });
    }
}

// Whether the tool tip is recorded is decided once, at recording. With the text "&Открыть..." and
// no tip set, Qt derives "Открыть" for both the tool tip and the icon text, so no tip entry is
// made.
void recordAction(QObject* object, TFormTextRecorder& r)
{
    auto* action = static_cast<QAction*>(object);
    // A menu's own action carries the menu's title, which the menu records.
    auto* menu = qobject_cast<QMenu*>(action->parent());
    if (!(menu && menu->menuAction() == action))
        r.add(action, [](QAction* x) { return x->text(); }, [](QAction* x, const QString& t) { x->setText(t); });
    // Without a tool tip of its own an action shows its text, which is
    // translated already; one set here would no longer follow the text.
    if (action->toolTip() != action->iconText())
        r.add(action, [](QAction* x) { return x->toolTip(); }, [](QAction* x, const QString& t) { x->setToolTip(t); });
    r.add(action, [](QAction* x) { return x->statusTip(); }, [](QAction* x, const QString& t) { x->setStatusTip(t); });
    r.add(action, [](QAction* x) { return x->whatsThis(); }, [](QAction* x, const QString& t) { x->setWhatsThis(t); });
}

// Setting the title also changes the text of the menu's own action, which is why recordAction()
// leaves that text out.
void recordMenu(QObject* object, TFormTextRecorder& r)
{
    r.add(static_cast<QMenu*>(object), [](QMenu* x) { return x->title(); },
          [](QMenu* x, const QString& t) { x->setTitle(t); });
}

void recordTreeWidget(QObject* object, TFormTextRecorder& r)
{
    auto* tree = static_cast<QTreeWidget*>(object);
    // Only the header is recorded; the rows are left as data. The column check in the reader also
    // covers the writer, since translate() reads before it writes.
    for (int c = 0; c < tree->columnCount(); ++c) {
        r.add(tree, [c](QTreeWidget* x) { return c < x->columnCount() ? x->headerItem()->text(c) : QString(); },
              [c](QTreeWidget* x, const QString& t) { x->headerItem()->setText(c, t); });
        r.add(tree, [c](QTreeWidget* x) { return c < x->columnCount() ? x->headerItem()->toolTip(c) : QString(); },
              [c](QTreeWidget* x, const QString& t) { x->headerItem()->setToolTip(c, t); });
    }
}

void recordTableWidget(QObject* object, TFormTextRecorder& r)
{
    auto* table = static_cast<QTableWidget*>(object);
    using ItemAt = QTableWidgetItem* (*)(QTableWidget*, int);
    // The stored lambdas capture the index and a plain function pointer, not r or table, and look
    // the item up on each call, so a header item replaced after recording is still found.
    const auto header = [&r, table](int count, ItemAt itemAt) {
        for (int i = 0; i < count; ++i) {
            // A section without an item shows Qt's default number and has no text to record.
            if (!itemAt(table, i))
                continue;
            r.add(table, [i, itemAt](QTableWidget* x) { auto* it = itemAt(x, i); return it ? it->text() : QString(); },
                  [i, itemAt](QTableWidget* x, const QString& t) { if (auto* it = itemAt(x, i)) it->setText(t); });
            r.add(table, [i, itemAt](QTableWidget* x) { auto* it = itemAt(x, i); return it ? it->toolTip() : QString(); },
                  [i, itemAt](QTableWidget* x, const QString& t) { if (auto* it = itemAt(x, i)) it->setToolTip(t); });
        }
    };
    header(table->columnCount(), [](QTableWidget* x, int i) { return x->horizontalHeaderItem(i); });
    header(table->rowCount(), [](QTableWidget* x, int i) { return x->verticalHeaderItem(i); });
}

// A model is no widget, but recordTree() walks all QObject children, so a model is reached when
// its parent belongs to the form's tree. One owned elsewhere is not.
void recordStandardItemModel(QObject* object, TFormTextRecorder& r)
{
    auto* model = static_cast<QStandardItemModel*>(object);
    for (int c = 0; c < model->columnCount(); ++c) {
        if (!model->horizontalHeaderItem(c))
            continue;
        r.add(model,
              [c](QStandardItemModel* x) { auto* it = x->horizontalHeaderItem(c); return it ? it->text() : QString(); },
              [c](QStandardItemModel* x, const QString& t) { if (auto* it = x->horizontalHeaderItem(c)) it->setText(t); });
        r.add(model,
              [c](QStandardItemModel* x) { auto* it = x->horizontalHeaderItem(c); return it ? it->toolTip() : QString(); },
              [c](QStandardItemModel* x, const QString& t) { if (auto* it = x->horizontalHeaderItem(c)) it->setToolTip(t); });
    }
}

// The meta-object is held by address and not owned, so it has to outlive the registry, as a
// class's staticMetaObject does.
struct ClassEntry {
    const QMetaObject* metaObject;
    TTranslatableClassHandler handler;
};

// Built on first use, so a registration made during static initialisation already finds the
// built-in entries in place. An object may match several: a QPushButton runs recordWidget for its
// tips, then recordButton for its text.
std::vector<ClassEntry>& registry()
{
    static std::vector<ClassEntry> entries = {
        {&QWidget::staticMetaObject, recordWidget},
        {&QLabel::staticMetaObject, recordLabel},
        {&QAbstractButton::staticMetaObject, recordButton},
        {&QGroupBox::staticMetaObject, recordGroupBox},
        {&QComboBox::staticMetaObject, recordComboBox},
        {&QLineEdit::staticMetaObject, recordPlaceholders},
        {&QTextEdit::staticMetaObject, recordPlaceholders},
        {&QPlainTextEdit::staticMetaObject, recordPlaceholders},
        {&QTabWidget::staticMetaObject, recordTabWidget},
        {&QTabBar::staticMetaObject, recordTabBar},
        {&QToolBox::staticMetaObject, recordToolBox},
        {&QAction::staticMetaObject, recordAction},
        {&QMenu::staticMetaObject, recordMenu},
        {&QTreeWidget::staticMetaObject, recordTreeWidget},
        {&QTableWidget::staticMetaObject, recordTableWidget},
        {&QStandardItemModel::staticMetaObject, recordStandardItemModel},
    };
    return entries;
}

} // namespace

void TFormTextRecorder::record(QObject* object, Reader read, Writer write, bool always)
{
    if (!object)
        return;
    QString text = read(object);
    if (!always && !holdsCyrillic(text))
        return;
    // The last shown text starts out equal to the original, so the first translate() finds the
    // object unchanged and may write to it.
    m_texts.push_back(Text{object, std::move(read), std::move(write), text, text});
}

// New handlers go to the end and so run after the built-in ones. Forms already recorded are not
// revisited.
void RegisterTranslatableClass(const QMetaObject& metaObject, TTranslatableClassHandler handler)
{
    registry().push_back(ClassEntry{&metaObject, std::move(handler)});
}

TFormTranslator::TFormTranslator(QWidget* form, TTranslator* translator)
    : QObject(form)
{
    setObjectName(QStringLiteral("zxFormTranslator"));
    // Recording comes first because it has to see the source texts: a caption already translated
    // into a language without Cyrillic would fail the test in record().
    recordTree(form);
    if (translator)
        translator->addFormTranslator(this);
    translate();
}

TFormTranslator::~TFormTranslator() = default;

QWidget* TFormTranslator::form() const
{
    // The cast holds because the constructor makes the form the parent; moving the translator
    // under an object that is no widget would break it.
    return static_cast<QWidget*>(parent());
}

TFormTranslator* TFormTranslator::of(const QWidget* form)
{
    // Direct children only, so the translator of a form nested inside this one is not mistaken for
    // its own.
    return form ? form->findChild<TFormTranslator*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void TFormTranslator::recordTree(QObject* object)
{
    if (!object || object == this)
        return;
    if (!object->property(kNoTranslateProperty).toBool()) {
        const QMetaObject* meta = object->metaObject();
        // A handler may register another while it runs; indices stay valid.
        for (size_t i = 0; i < registry().size(); ++i) {
            if (meta->inherits(registry()[i].metaObject)) {
                // Copied out before the call, because a registration made inside the handler may
                // reallocate the vector and destroy the entry being run.
                const TTranslatableClassHandler handler = registry()[i].handler;
                handler(object, m_recorder);
            }
        }
    }
    // Copied: recording must not depend on a handler leaving the children alone.
    const QObjectList children = object->children();
    for (QObject* child : children)
        recordTree(child);
}

void TFormTranslator::translate()
{
    const TTranslator* t = translator();
    // With an empty language code the captions stay as they are.
    if (!t || t->languageCode().isEmpty())
        return;
    // Example: "Закрыть" is recorded and then shown as "Close". At the next switch the object
    // still reads "Close", so the new text is made from "Закрыть". Had the program set "Stop"
    // meanwhile, the entry would be passed over.
    for (TFormTextRecorder::Text& text : m_recorder.m_texts) {
        QObject* object = text.object.data();
        if (!object || text.read(object) != text.shown)
            continue;
        text.write(object, t->translate(text.original));
        // Read back instead of keeping the translation itself, because a widget may store the text
        // in a changed form, and the mismatch would make the next switch skip it.
        text.shown = text.read(object);
    }
}

TFormTranslator* TranslateWidget(QWidget* form)
{
    if (!form || !globalTranslator)
        return nullptr;
    // An existing translator is returned as it is, without a fresh recording or translation.
    if (TFormTranslator* existing = TFormTranslator::of(form))
        return existing;
    return new TFormTranslator(form, globalTranslator);
}

void InstallApplicationTitleHook(TTranslator& translator)
{
    // The display name is set through a static function, so the hook captures nothing and depends
    // on no form's lifetime.
    translator.setApplicationTitleHook([](const QString& title) { QGuiApplication::setApplicationDisplayName(title); });
}

} // namespace zx
