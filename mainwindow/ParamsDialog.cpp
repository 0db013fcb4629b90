#include "mainwindow/ParamsDialog.h"

#include "core/gui/ErrorHandler.h"
#include "core/gui/GuiCommon.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

TParamsDialog::TParamsDialog(TJTransport& connection, const QString& objectName, const QString& caption,
                             QWidget* parent)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(objectName);
    setWindowTitle(Translate(caption));
    auto* outer = new QVBoxLayout(this);
    m_content = new QVBoxLayout;
    outer->addLayout(m_content);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer"));
    m_timer->setInterval(10);
    m_timer->setSingleShot(false);
    connect(m_timer, &QTimer::timeout, this, [this] { TimerTimer(); });
}

void TParamsDialog::finishLayout()
{
    auto* outer = static_cast<QVBoxLayout*>(layout());
    outer->addStretch(1);
    // "Отмена" at the right edge, "OK" to its left.
    auto* panel = new QHBoxLayout;
    panel->addStretch(1);
    m_btOk = new QPushButton(Translate(QStringLiteral("OK")), this);
    m_btOk->setObjectName(QStringLiteral("btOk"));
    m_btOk->setAutoDefault(false);
    m_btCancel = new QPushButton(Translate(QStringLiteral("Отмена")), this);
    m_btCancel->setObjectName(QStringLiteral("btCancel"));
    m_btCancel->setAutoDefault(false);
    panel->addWidget(m_btOk);
    panel->addWidget(m_btCancel);
    outer->addLayout(panel);
    connect(m_btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
    connect(m_btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
}

void TParamsDialog::setModified(bool on)
{
    m_modified = on;
}

void TParamsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_timer->start();
    }
}

void TParamsDialog::TimerTimer()
{
    m_timer->stop();
    if (m_loaded || m_loadFailed)
        return;
    try {
        load();
        m_loaded = true;
        // Setting the controls is not a change of the user's.
        m_modified = false;
    } catch (const Abort&) {
        m_loadFailed = true;
    } catch (const Error& e) {
        m_loadFailed = true;
        ShowWarning(e.message());
    } catch (const std::exception& e) {
        m_loadFailed = true;
        ShowWarning(QString::fromLocal8Bit(e.what()));
    }
    if (m_loadFailed)
        QDialog::done(QDialog::Rejected);
}

bool TParamsDialog::trySave()
{
    return Guarded([&] {
        save();
        m_modified = false;
    });
}

void TParamsDialog::btOkClick()
{
    if (!m_loaded)
        return;
    if (trySave())
        done(QDialog::Accepted);
}

void TParamsDialog::btCancelClick()
{
    done(QDialog::Rejected);
}

void TParamsDialog::done(int result)
{
    if (m_loaded && m_modified && !AskSaveChanges([this] { return trySave(); }))
        return;
    m_timer->stop();
    QDialog::done(result);
}

void TParamsDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (escapeAlwaysCancels() || !m_modified)
            done(QDialog::Rejected);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F1 && hasHelp()) {
        ShowFormHelp(this);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QGridLayout* TParamsDialog::addGroup(const QString& caption)
{
    auto* box = new QGroupBox(Translate(caption), this);
    auto* grid = new QGridLayout(box);
    grid->setColumnStretch(1, 1);
    m_content->addWidget(box);
    return grid;
}

void TParamsDialog::addChosenEdit(QGridLayout* grid, int row, const QString& caption, const char* name,
                                  TChosenEdit& target)
{
    target.edit = new QLineEdit(this);
    target.edit->setObjectName(QLatin1String(name));
    target.edit->setReadOnly(true);
    target.button = new QToolButton(this);
    target.button->setObjectName(QLatin1String(name) + QStringLiteral("Button"));
    target.button->setText(QStringLiteral("..."));
    grid->addWidget(new QLabel(Translate(caption), this), row, 0);
    grid->addWidget(target.edit, row, 1);
    grid->addWidget(target.button, row, 2);
}

} // namespace zx
