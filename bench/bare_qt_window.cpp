// A bare Qt window of the quiz's five controls, showing the first page: what
// the quiz program's start-up and memory are measured against.
#include <QApplication>

#include "bare_qt_window.h"
#include "quiz_fixture.h"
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
    // The first page, as the tests' fixture has it.
    const auto text = [](std::u16string_view view) {
        return QString::fromUtf16(view.data(), static_cast<qsizetype>(view.size()));
    };
    const fixture::Page& first = fixture::Pages[0];
    QWidget* window = bench::BuildBareWindow({text(first.Label), {}, text(first.Button)});
    window->show();
    const int status = QApplication::exec();
    delete window;
    return status;
}
