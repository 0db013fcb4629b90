/*
 * Turns the core's questions into modal Qt message boxes and maps the pressed button back to the
 * core's answer codes. ask first picks icon, buttons, default and escape button from the kind,
 * then runs the box and translates the result. installMessageBoxPrompt registers one shared
 * instance as the prompt service.
 */
#include "core/gui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace zx {

int TMessageBoxPrompt::ask(TPromptKind kind, const QString& caption, const QString& text)
{
    // These starting values are the complete Info box; the other kinds change only what differs,
    // so OkCancel keeps the information icon and Ok as default.
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
    QMessageBox::StandardButton escapeButton = QMessageBox::Ok;
    switch (kind) {
    case TPromptKind::YesNoCancel:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        defaultButton = QMessageBox::Yes;
        escapeButton = QMessageBox::Cancel;
        break;
    case TPromptKind::YesNo:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Yes | QMessageBox::No;
        defaultButton = QMessageBox::Yes;
        escapeButton = QMessageBox::No;
        break;
    case TPromptKind::OkCancel:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        escapeButton = QMessageBox::Cancel;
        break;
    case TPromptKind::Warning:
        icon = QMessageBox::Warning;
        break;
    case TPromptKind::Info:
        break;
    }

    QMessageBox box(icon, caption, text, buttons, QApplication::activeWindow());
    // Server and user texts are shown as written: a "<" must not turn a
    // message into markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    // Escape or closing the window counts as this button, so a YesNo box closed that way answers
    // idNo.
    box.setEscapeButton(escapeButton);
    box.exec();

    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return idOk;
    case QMessageBox::Cancel: return idCancel;
    case QMessageBox::Yes: return idYes;
    case QMessageBox::No: return idNo;
    default: return dismissedAnswer(kind);
    }
}

void installMessageBoxPrompt()
{
    // Static because the service is registered by address and has to outlive this call.
    static TMessageBoxPrompt prompt;
    setPromptService(&prompt);
}

} // namespace zx
