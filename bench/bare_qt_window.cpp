// A bare Qt window of the quiz's five controls, showing the first page: what
// the quiz program's start-up and memory are measured against.
#include <QApplication>

#include "bare_qt_window.h"
#include "winsys/qt/qt_environment.h"

int main()
{
    // The quiz's own environment: without it libdbus would autolaunch a
    // session bus here (a process started, and left running, on every start)
    // where the quiz starts none, and the two starts would not compare.
    winsys::ApplyEdits(winsys::NoTraceEdits(winsys::ProcessVariable, winsys::ProbePath));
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
