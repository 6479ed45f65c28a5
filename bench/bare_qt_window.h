#pragma once

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QWidget>

namespace bench {

// The texts one page puts on the five controls.
struct BarePage {
    QString Label;
    QString Options[3];  // all empty: the options are hidden
    QString Button;
};

// The quiz's window as plain Qt would build it with nothing of the quiz: the
// same five controls at the same places (pixels at 96 DPI), showing `page`.
// The toolkit's floor for what a load of Form1 costs.
inline QWidget* BuildBareWindow(const BarePage& page)
{
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Form1"));
    window->setGeometry(204, 230, 508, 352);
    auto* label = new QLabel(window);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(40, 24, 433, 65);
    label->setText(page.Label);
    for (int i = 0; i < 3; ++i) {
        auto* option = new QRadioButton(page.Options[i], window);
        option->setGeometry(32, 104 + 56 * i, 441, 41);
        option->setVisible(!page.Options[i].isEmpty());
    }
    auto* button = new QPushButton(page.Button, window);
    button->setGeometry(72, 288, 105, 33);
    button->setVisible(!page.Button.isEmpty());
    return window;
}

}  // namespace bench
