#pragma once

#include "core/text/Translator.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QWidget;
struct QMetaObject;

namespace zx {

// Collects the translatable texts of one object while a form is recorded. A
// class handler calls add() once for each text the object shows.
class TFormTextRecorder {
public:
    using Reader = std::function<QString(QObject*)>;
    using Writer = std::function<void(QObject*, const QString&)>;

    // Records the text that read() gives now when it holds a Cyrillic letter
    // (only Russian source texts have translations).
    void add(QObject* object, Reader read, Writer write) { record(object, std::move(read), std::move(write), false); }
    // Records the text whatever it holds, for captions a handler knows to be
    // interface texts even while they are still empty or Latin.
    void addAlways(QObject* object, Reader read, Writer write) { record(object, std::move(read), std::move(write), true); }

    // Typed form of add(): read(T*) and write(T*, const QString&).
    template <class T, class Read, class Write>
    void add(T* object, Read read, Write write)
    {
        record(object, [read](QObject* o) { return QString(read(static_cast<T*>(o))); },
               [write](QObject* o, const QString& text) { write(static_cast<T*>(o), text); }, false);
    }

private:
    friend class TFormTranslator;
    struct Text {
        QPointer<QObject> object;
        Reader read;
        Writer write;
        QString original;
        // What the object showed after our last write: a text the program has
        // replaced since is its own and is left alone.
        QString shown;
    };
    void record(QObject* object, Reader read, Writer write, bool always);
    std::vector<Text> m_texts;
};

// Records the texts of one object of the class it was registered for.
using TTranslatableClassHandler = std::function<void(QObject*, TFormTextRecorder&)>;

// Makes the objects of a class (and of its subclasses) take part in form
// translation. Libraries with widgets of their own (the grid kit, the report
// layer) register theirs at start-up; a class may have several handlers, each
// recording its own texts.
void RegisterTranslatableClass(const QMetaObject& metaObject, TTranslatableClassHandler handler);

// Translates one form: it records the form's Russian texts once, at creation,
// and translates from them at every language switch, so that any language,
// Russian included, can follow any other. It is a child of the form, so it dies
// with it and then unregisters itself.
class TFormTranslator : public QObject, public TFormTranslatorBase {
    Q_OBJECT
public:
    // Records the form and its whole object tree, registers with the translator
    // and translates at once.
    TFormTranslator(QWidget* form, TTranslator* translator);
    ~TFormTranslator() override;

    void translate() override;

    QWidget* form() const;
    int recordedTextCount() const { return int(m_recorder.m_texts.size()); }

    // The form translator of a form; nullptr when it has none.
    static TFormTranslator* of(const QWidget* form);

private:
    void recordTree(QObject* object);

    TFormTextRecorder m_recorder;
};

// Translates a form now and at every later language switch (the widget side of
// TranslateComponent); nothing without a global translator. A form is recorded
// once, however often this is called.
TFormTranslator* TranslateWidget(QWidget* form);

// What every form calls with itself when it is created.
inline void TranslateComponent(QWidget* form) { TranslateWidget(form); }

// Points the translator's title hook at the application's display name.
void InstallApplicationTitleHook(TTranslator& translator);

// Objects bearing this dynamic property set to true keep their texts (a label
// that shows data, not a caption); their children are still recorded.
inline constexpr char kNoTranslateProperty[] = "zxNoTranslate";

} // namespace zx
