#pragma once

#include <QPlainTextEdit>

namespace zx {

// The editor of a task's expressions and scripts: a monospaced text with the
// line numbers in a gutter on its left and the script colouring.
class TStepCodeEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TStepCodeEdit(QWidget* parent = nullptr);

    int gutterWidth() const;
    void paintGutter(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_gutter;
};

} // namespace zx
