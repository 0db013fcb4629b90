/*
 * Builds a main window with captions of many kinds, switches a TTranslator between Russian,
 * English and French, and compares what the widgets show with a phrase table. The table feeds both
 * sides: languageFile turns it into the .lng files that the fixture writes to a temporary folder,
 * and expect works out the wanted text from the same rows. The list from checks() pairs a
 * caption's Russian source with a getter, so expectLanguage can go through a live Form after a
 * switch. TranslateWidget takes no translator argument; it relies on globalTranslator, which the
 * fixture sets before a test body runs and clears afterwards.
 */
#include "core/gui/FormTranslator.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace zx;

namespace {

// A widget of a later library with a caption of its own.
class CaptionBox : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // checks() has no row for this text, because it takes part only once the class has been
    // registered. RegisteredClassesTakePart compares it directly.
    QString caption;
};

// The Russian text is both the lookup key and the source shown on the form. translated() compares
// it whole and stops at the first match, so a key should appear in one row.
struct Entry {
    const char* ru;
    const char* en;
    const char* fr; // nullptr: the French file has no entry
};

// A new Russian caption in Form needs a row here; without one the files have no entry for it and
// expect() wants it to stay Russian. The two rows with nullptr give the fallback cases: in French
// they must show the Russian text again, not the English one.
const Entry kEntries[] = {
    {"Карточка товара", "Goods card", "Fiche article"},
    {"Наименование", "Name", "Nom"},
    {"Сохранить", "Save", "Enregistrer"},
    {"Сохранить изменения", "Save changes", "Enregistrer les modifications"},
    {"Записать карточку", "Write the card", nullptr},
    {"Активен", "Active", "Actif"},
    {"Штучный", "Piece", nullptr},
    {"Обновить", "Refresh", "Actualiser"},
    {"Параметры", "Options", "Paramètres"},
    {"Новый", "New", "Nouveau"},
    {"Закрыт", "Closed", "Fermé"},
    {"Основное", "Main", "Général"},
    {"Основные реквизиты", "Main details", "Détails"},
    {"Цены", "Prices", "Prix"},
    {"Файл", "File", "Fichier"},
    {"Открыть", "Open", "Ouvrir"},
    {"Открыть документ", "Open document", "Ouvrir le document"},
    {"Открывает документ", "Opens a document", "Ouvre un document"},
    {"Печать", "Print", "Imprimer"},
    {"Свойства", "Properties", "Propriétés"},
    {"Код", "Code", "Code"},
    {"Название", "Title", "Titre"},
    {"Цена", "Price", "Prix unitaire"},
    {"Итого", "Total", "Somme"},
    {"Количество", "Quantity", "Quantité"},
    {"Поиск", "Search", "Recherche"},
    {"Строка состояния", "Status line", "Ligne d'état"},
    {"Подпись", "Caption", "Légende"},
};

// Anything that finds no translation comes back as given: the code "ru", an unlisted code, a row
// with no French text, or a text with no row such as "SKU".
QString translated(const char* ru, const QString& code)
{
    const QString key = QString::fromUtf8(ru);
    for (const Entry& e : kEntries) {
        if (key == QString::fromUtf8(e.ru)) {
            if (code == u"en")
                return QString::fromUtf8(e.en);
            if (code == u"fr" && e.fr)
                return QString::fromUtf8(e.fr);
            // A row was found but has nothing for this language. "Штучный" with "fr" ends here and
            // stays Russian, although its English is "Piece".
            return key;
        }
    }
    return key;
}

// Expected text in a language: "ru", "en" or "fr"; Latin texts never change.
QString expect(const QString& ruText, const QString& code)
{
    // The halves around a bar are translated separately. In French "Сохранить изменения|Записать
    // карточку" becomes "Enregistrer les modifications|Записать карточку", since just the first
    // half has an entry.
    QStringList parts = ruText.split(u'|');
    for (QString& p : parts) {
        // Table rows hold no trailing colon, so it is cut off for the lookup and put back
        // afterwards: "Наименование:" is looked up as "Наименование" and gives "Name:".
        const bool colon = p.endsWith(u':');
        QString core = colon ? p.chopped(1) : p;
        // The temporary QByteArray lives until the end of this full expression, so the pointer
        // stays valid while translated() runs.
        p = translated(core.toUtf8().constData(), code) + (colon ? QStringLiteral(":") : QString());
    }
    return parts.join(u'|');
}

// One form with every kind of translatable text.
struct Form {
    // Owns the whole object tree. The raw pointers below point into that tree, so they must not be
    // used or deleted after the window is gone, and a child deleted by a test leaves its pointer
    // here dangling.
    std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();
    QLabel* name = nullptr;
    QLabel* sku = nullptr;
    QPushButton* save = nullptr;
    QCheckBox* active = nullptr;
    QRadioButton* piece = nullptr;
    QToolButton* refresh = nullptr;
    QGroupBox* options = nullptr;
    QComboBox* state = nullptr;
    QTabWidget* tabs = nullptr;
    QMenu* fileMenu = nullptr;
    QAction* open = nullptr;
    QAction* print = nullptr;
    QDockWidget* dock = nullptr;
    QTreeWidget* tree = nullptr;
    QTableWidget* table = nullptr;
    QStandardItemModel* model = nullptr;
    QLineEdit* search = nullptr;
    CaptionBox* captionBox = nullptr;

    // The texts set here must agree with the Russian column of checks(), which is what
    // expectLanguage starts from.
    Form()
    {
        QMainWindow* w = window.get();
        w->setWindowTitle("Карточка товара");
        fileMenu = w->menuBar()->addMenu("Файл");
        open = fileMenu->addAction("Открыть");
        open->setToolTip("Открыть документ");
        open->setStatusTip("Открывает документ");
        QToolBar* bar = w->addToolBar("Toolbar");
        // No tool tip is set, so QAction derives it from the text. The "toolbar action tip" check
        // relies on this: the derived tip has to change along with the text.
        print = bar->addAction("Печать");
        dock = new QDockWidget("Свойства", w);
        w->addDockWidget(Qt::LeftDockWidgetArea, dock);

        auto* central = new QWidget(w);
        central->setStatusTip("Строка состояния");
        auto* layout = new QVBoxLayout(central);
        name = new QLabel("Наименование:", central);
        // A Latin caption with no table row, which must look the same in all three languages.
        // "draft" in the combo box and "id" in the model header serve the same purpose.
        sku = new QLabel("SKU", central);
        save = new QPushButton("Сохранить", central);
        save->setToolTip("Сохранить изменения|Записать карточку");
        options = new QGroupBox("Параметры", central);
        auto* optionsLayout = new QVBoxLayout(options);
        active = new QCheckBox("Активен", options);
        piece = new QRadioButton("Штучный", options);
        refresh = new QToolButton(options);
        refresh->setText("Обновить");
        optionsLayout->addWidget(active);
        optionsLayout->addWidget(piece);
        optionsLayout->addWidget(refresh);
        state = new QComboBox(central);
        state->addItems({"Новый", "Закрыт", "draft"});
        tabs = new QTabWidget(central);
        // The page is created without a parent; addTab gives it to the tab widget, which then
        // deletes it.
        tabs->addTab(new QWidget, "Основное");
        tabs->setTabToolTip(0, "Основные реквизиты");
        tabs->addTab(new QWidget, "Цены");
        tree = new QTreeWidget(central);
        tree->setHeaderLabels({"Код", "Название"});
        // One row and one column are enough to have a header item in each direction. The table
        // takes ownership of both items.
        table = new QTableWidget(1, 1, central);
        table->setHorizontalHeaderItem(0, new QTableWidgetItem("Цена"));
        table->setVerticalHeaderItem(0, new QTableWidgetItem("Итого"));
        // The model is a child of the window and no view is attached to it, so its headers have to
        // be reached through the object tree and not through a table or tree widget.
        model = new QStandardItemModel(0, 2, w);
        model->setHorizontalHeaderLabels({"Количество", "id"});
        search = new QLineEdit(central);
        search->setPlaceholderText("Поиск");
        captionBox = new CaptionBox(central);
        captionBox->caption = "Подпись";
        for (QWidget* x : std::initializer_list<QWidget*>{name, sku, save, options, state, tabs, tree, table, search})
            layout->addWidget(x);
        w->setCentralWidget(central);
    }
};

// One caption to compare: a label for the failure trace, the Russian source, and a getter that
// reads the widget at the moment of the check.
struct Check {
    const char* what;
    const char* ru;
    std::function<QString(const Form&)> get;
};

const std::vector<Check>& checks()
{
    // Built on the first call and shared by later ones. That works because the getters receive the
    // Form as an argument and capture nothing.
    static const std::vector<Check> all = {
        {"window title", "Карточка товара", [](const Form& f) { return f.window->windowTitle(); }},
        {"label", "Наименование:", [](const Form& f) { return f.name->text(); }},
        {"Latin label", "SKU", [](const Form& f) { return f.sku->text(); }},
        {"push button", "Сохранить", [](const Form& f) { return f.save->text(); }},
        {"button tool tip", "Сохранить изменения|Записать карточку", [](const Form& f) { return f.save->toolTip(); }},
        {"check box", "Активен", [](const Form& f) { return f.active->text(); }},
        {"radio button", "Штучный", [](const Form& f) { return f.piece->text(); }},
        {"tool button", "Обновить", [](const Form& f) { return f.refresh->text(); }},
        {"group box", "Параметры", [](const Form& f) { return f.options->title(); }},
        {"combo item 0", "Новый", [](const Form& f) { return f.state->itemText(0); }},
        {"combo item 1", "Закрыт", [](const Form& f) { return f.state->itemText(1); }},
        {"combo item 2", "draft", [](const Form& f) { return f.state->itemText(2); }},
        {"tab 0", "Основное", [](const Form& f) { return f.tabs->tabText(0); }},
        {"tab 0 tool tip", "Основные реквизиты", [](const Form& f) { return f.tabs->tabToolTip(0); }},
        {"tab 1", "Цены", [](const Form& f) { return f.tabs->tabText(1); }},
        {"menu title", "Файл", [](const Form& f) { return f.fileMenu->title(); }},
        {"menu action", "Открыть", [](const Form& f) { return f.open->text(); }},
        {"action tool tip", "Открыть документ", [](const Form& f) { return f.open->toolTip(); }},
        {"action status tip", "Открывает документ", [](const Form& f) { return f.open->statusTip(); }},
        {"toolbar action", "Печать", [](const Form& f) { return f.print->text(); }},
        {"toolbar action tip", "Печать", [](const Form& f) { return f.print->toolTip(); }},
        {"dock", "Свойства", [](const Form& f) { return f.dock->windowTitle(); }},
        {"tree header 0", "Код", [](const Form& f) { return f.tree->headerItem()->text(0); }},
        {"tree header 1", "Название", [](const Form& f) { return f.tree->headerItem()->text(1); }},
        {"table column", "Цена", [](const Form& f) { return f.table->horizontalHeaderItem(0)->text(); }},
        {"table row", "Итого", [](const Form& f) { return f.table->verticalHeaderItem(0)->text(); }},
        {"model header", "Количество",
         [](const Form& f) { return f.model->headerData(0, Qt::Horizontal).toString(); }},
        {"Latin model header", "id", [](const Form& f) { return f.model->headerData(1, Qt::Horizontal).toString(); }},
        {"placeholder", "Поиск", [](const Form& f) { return f.search->placeholderText(); }},
        {"status tip", "Строка состояния",
         [](const Form& f) { return f.window->centralWidget()->statusTip(); }},
    };
    return all;
}

// Uses EXPECT, so one run reports all the wrong captions, and the two traces name the language and
// the caption. The getters dereference the Form's pointers unchecked, so the widgets they read
// must still exist.
void expectLanguage(const Form& form, const QString& code)
{
    SCOPED_TRACE(code.toStdString());
    for (const Check& c : checks()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.get(form).toStdString(), expect(QString::fromUtf8(c.ru), code).toStdString());
    }
}

// Produces a UTF-8 byte order mark, a line with the language's name, then one "Russian, tab,
// translation" line per entry, with CRLF line ends. Any code other than "en" selects the French
// column.
QByteArray languageFile(const char* name, const QString& code)
{
    QByteArray bytes = "\xEF\xBB\xBF" + QByteArray(name) + "\r\n";
    for (const Entry& e : kEntries) {
        const char* t = code == u"en" ? e.en : e.fr;
        // A row without a translation is left out of the file altogether, not written with an
        // empty second field.
        if (t)
            bytes += QByteArray(e.ru) + "\t" + t + "\r\n";
    }
    return bytes;
}

// The folder is declared before the translator, so the translator is destroyed while its files
// still exist. A Form local to a test body is gone before TearDown, which means form translators
// unregister while the translator is still alive.
class FormTranslatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Only English and French files are written. The switch test uses the absence of a "de"
        // file.
        write("en.lng", languageFile("English", "en"));
        write("fr.lng", languageFile("Français", "fr"));
        translator.setLanguageFolder(dir.path());
        globalTranslator = &translator;
    }
    void TearDown() override { globalTranslator = nullptr; }

    // Opening with WriteOnly truncates, so writing an existing name replaces that file.
    // ASSERT_TRUE returns from this helper only; the calling test carries on after a failed open.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir dir;
    TTranslator translator;
};

TEST_F(FormTranslatorTest, EveryTextFollowsEverySwitchAndRussianRestoresIt)
{
    Form form;
    ASSERT_NE(TranslateWidget(form.window.get()), nullptr);
    expectLanguage(form, "ru");

    // "de" has no file, so the form must go on showing English. The direct steps between English
    // and French show that a translation starts from the recorded Russian and not from the text on
    // screen: "Штучный" reads "Piece" in English and has to turn back to "Штучный" in French.
    const struct {
        const char* set;
        const char* shown;
    } steps[] = {{"ru", "ru"}, {"en", "en"}, {"de", "en"}, {"fr", "fr"}, {"ru", "ru"},
                 {"fr", "fr"}, {"en", "en"}, {"ru", "ru"}};
    for (const auto& step : steps) {
        translator.setLanguage(step.set);
        expectLanguage(form, step.shown);
    }
}

TEST_F(FormTranslatorTest, FormCreatedAfterTheSwitchIsTranslatedAtOnce)
{
    // The language is chosen before the form exists, so TranslateWidget itself has to apply
    // French. Going back to "ru" afterwards works only if the Russian texts were recorded before
    // they were overwritten.
    translator.setLanguage("fr");
    Form form;
    TranslateWidget(form.window.get());
    expectLanguage(form, "fr");
    translator.setLanguage("ru");
    expectLanguage(form, "ru");
}

TEST_F(FormTranslatorTest, WithoutLanguageNothingIsTouched)
{
    Form form;
    TFormTranslator* ft = TranslateWidget(form.window.get());
    ASSERT_NE(ft, nullptr);
    // Texts are recorded even while no language is set; otherwise a later switch would have
    // nothing to translate.
    EXPECT_GT(ft->recordedTextCount(), 0);
    expectLanguage(form, "ru");
}

TEST_F(FormTranslatorTest, DestroyedFormUnregistersAndLaterSwitchesAreSafe)
{
    {
        Form form;
        TranslateWidget(form.window.get());
        EXPECT_EQ(translator.formTranslatorCount(), 1);
        translator.setLanguage("en");
    }
    // Leaving the block destroyed the window, and its registration must go with it. The two
    // switches that follow would otherwise reach widgets that no longer exist.
    EXPECT_EQ(translator.formTranslatorCount(), 0);
    translator.setLanguage("fr");
    translator.setLanguage("ru");
}

TEST_F(FormTranslatorTest, ChildrenDestroyedBeforeTheFormAreSkipped)
{
    Form form;
    TranslateWidget(form.window.get());
    // A widget, a tab page and a non-widget object are deleted after their texts were recorded,
    // and the switch has to pass over all three. expectLanguage cannot be used here, since its
    // getters read the label and the model.
    delete form.name;
    delete form.tabs->widget(0);
    delete form.model;
    form.name = nullptr;
    translator.setLanguage("en");
    EXPECT_EQ(form.save->text(), "Save");
    // Deleting page 0 removed its tab, so "Цены" moved from index 1 to 0. Applying captions by the
    // recorded index would show "Main" here.
    EXPECT_EQ(form.tabs->tabText(0), "Prices");
}

TEST_F(FormTranslatorTest, PageInsertedLaterKeepsItsOwnCaption)
{
    Form form;
    TranslateWidget(form.window.get());
    // The recorded pages move from indexes 0 and 1 to 1 and 2. Translations must follow the page:
    // by index, the new tab would be renamed "Main" and "Цены" would keep its Russian text.
    form.tabs->insertTab(0, new QWidget, "Склад");
    translator.setLanguage("en");
    EXPECT_EQ(form.tabs->tabText(0), "Склад");
    EXPECT_EQ(form.tabs->tabText(1), "Main");
    EXPECT_EQ(form.tabs->tabText(2), "Prices");
}

TEST_F(FormTranslatorTest, TextTheProgramReplacedIsLeftAlone)
{
    Form form;
    TranslateWidget(form.window.get());
    // The label no longer holds the text that was recorded, which tells the translator to leave it
    // alone.
    form.name->setText("Записей: 5");
    // The new items take over indexes 0 and 1, where "Новый" and "Закрыт" were recorded. Writing
    // by index alone would turn them into "New" and "Closed".
    form.state->clear();
    form.state->addItems({"Выбрано", "Все"});
    translator.setLanguage("en");
    EXPECT_EQ(form.name->text(), "Записей: 5");
    EXPECT_EQ(form.state->itemText(0), "Выбрано");
    EXPECT_EQ(form.state->itemText(1), "Все");
    EXPECT_EQ(form.save->text(), "Save");
}

TEST_F(FormTranslatorTest, ObjectMarkedNoTranslateKeepsItsTexts)
{
    Form form;
    // Set before TranslateWidget, so the mark is already there when the texts are recorded. The
    // save button shows that the mark affects the label and not the whole form.
    form.name->setProperty(kNoTranslateProperty, true);
    TranslateWidget(form.window.get());
    translator.setLanguage("en");
    EXPECT_EQ(form.name->text(), "Наименование:");
    EXPECT_EQ(form.save->text(), "Save");
}

TEST_F(FormTranslatorTest, FormIsRecordedOnce)
{
    Form form;
    TFormTranslator* first = TranslateWidget(form.window.get());
    const int count = first->recordedTextCount();
    // A second call has to return the existing object. Recording again would raise the text count,
    // and a second registration would raise formTranslatorCount above 1.
    EXPECT_EQ(TranslateWidget(form.window.get()), first);
    EXPECT_EQ(first->recordedTextCount(), count);
    EXPECT_EQ(translator.formTranslatorCount(), 1);
    EXPECT_EQ(first->form(), form.window.get());
}

TEST_F(FormTranslatorTest, NoGlobalTranslatorNoFormTranslator)
{
    globalTranslator = nullptr;
    Form form;
    EXPECT_EQ(TranslateWidget(form.window.get()), nullptr);
    EXPECT_EQ(TranslateWidget(nullptr), nullptr);
}

TEST_F(FormTranslatorTest, RegisteredClassesTakePart)
{
    // The registration outlives this test, so the static flag keeps a repeated run in the same
    // process from registering the class twice.
    static bool registered = false;
    if (!registered) {
        // The meta object identifies the class, which is why CaptionBox needs Q_OBJECT. The
        // recorder gets a getter and a setter, and this must happen before TranslateWidget records
        // the form.
        RegisterTranslatableClass(CaptionBox::staticMetaObject, [](QObject* o, TFormTextRecorder& r) {
            r.add(static_cast<CaptionBox*>(o), [](CaptionBox* x) { return x->caption; },
                  [](CaptionBox* x, const QString& t) { x->caption = t; });
        });
        registered = true;
    }
    Form form;
    TranslateWidget(form.window.get());
    for (const char* code : {"en", "fr", "ru"}) {
        translator.setLanguage(code);
        EXPECT_EQ(form.captionBox->caption, expect("Подпись", code)) << code;
    }
}

TEST_F(FormTranslatorTest, FormTranslatorOutlivingTheTranslatorIsHarmless)
{
    Form form;
    {
        TTranslator local;
        local.setLanguageFolder(dir.path());
        // Constructed directly, because TranslateWidget would attach the form to the fixture's
        // translator and not to this shorter-lived one.
        auto* ft = new TFormTranslator(form.window.get(), &local);
        local.setLanguage("en");
        EXPECT_EQ(ft->translator(), &local);
    }
    // The local translator has been destroyed while the form lives on. The form translator must
    // now report nullptr instead of a dangling pointer, and the captions keep the last language
    // applied, English.
    EXPECT_EQ(TFormTranslator::of(form.window.get())->translator(), nullptr);
    EXPECT_EQ(form.save->text(), "Save");
}

TEST_F(FormTranslatorTest, ApplicationDisplayNameFollowsTheLanguage)
{
    // The display name belongs to the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    const QString before = QGuiApplication::applicationDisplayName();
    InstallApplicationTitleHook(translator);
    // Replaces the file from SetUp with one that also has the title's entry. It is done before the
    // first switch to English, so that switch reads the new content.
    write("en.lng", languageFile("English", "en") + "Зорвикс\tZorvix\r\n");
    translator.setApplicationTitle("Зорвикс");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Зорвикс");
    translator.setLanguage("en");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Zorvix");
    QGuiApplication::setApplicationDisplayName(before);
}

} // namespace

#include "FormTranslatorTest.moc"
