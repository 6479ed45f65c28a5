// A bare Qt window of the quiz's five controls, showing the first page: what
// the quiz program's start-up and memory are measured against.
#include <QApplication>

#include "bare_qt_window.h"

int main()
{
    // Like the quiz, hand Qt no command line.
    int argc = 1;
    char name[] = "bare_qt_window";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QWidget* window = bench::BuildBareWindow(
        {QStringLiteral("这是一个测试系统的简单实现"), {}, QStringLiteral("开始使用")});
    window->show();
    const int status = QApplication::exec();
    delete window;
    return status;
}
