// Takes the README's pictures from the real widgets: the introduction page,
// question 1 with an answer chosen, and the result page of a full score.
// Usage: qt_screenshots <directory>; run it on the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QRadioButton>
#include <QTest>
#include <cstdio>

#include "qt_user.h"
#include "quiz_fixture.h"
#include "window/form1.h"
#include "winsys/qt/qt_window_system.h"

namespace {

// The option buttons, A to C.
constexpr const char* OptionNames[] = {"Option1", "Option2", "Option3"};

// Renders the widget itself instead of copying the screen. A failed write returns false and does
// not end the run, so the caller has to remember it.
bool Save(QWidget* window, const QString& path)
{
    if (window->grab().save(path, "PNG")) {
        std::printf("%s\n", qUtf8Printable(path));
        return true;
    }
    std::fprintf(stderr, "qt_screenshots: cannot write %s\n", qUtf8Printable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qt_screenshots <directory>\n");
        return 2;
    }
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    winsys::QtWindowSystem ws;
    window::Form1 form(ws);
    testing_support::QtUser user;
    bool saved = true;
    // The steps are handed over before Run starts the event loop. Each call deals with the page
    // then showing: choose the answer, take the picture, press the button.
    user.Play([&] {
        using Next = testing_support::QtUser::Next;
        QWidget* window = ws.WindowOf(form);
        const int page = form.State().PageIndex;
        auto* command = window->findChild<QWidget*>(QStringLiteral("Command1"));
        const char key = fixture::Pages[static_cast<std::size_t>(page)].Key;
        // A Key of 0 means there is no answer to choose. Otherwise the letter becomes an index:
        // 'C' - 'A' is 2, which picks Option3.
        if (key != 0) {
            auto* option =
                window->findChild<QRadioButton*>(QString::fromLatin1(OptionNames[key - 'A']));
            // A radio button reacts only on its mark and text, so the centre of a wide one could
            // miss.
            QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
        }
        // Save stands before the && so that an earlier failure does not skip later pictures, yet
        // still keeps saved false.
        if (page == 0)
            saved = Save(window, directory.filePath(QStringLiteral("page-intro.png"))) && saved;
        if (page == fixture::FirstQuestionPage())
            saved = Save(window, directory.filePath(QStringLiteral("page-question.png"))) && saved;
        if (page == fixture::ResultPage) {
            saved = Save(window, directory.filePath(QStringLiteral("page-result.png"))) && saved;
            window->close();
            return Next::Again;
        }
        QTest::mouseClick(command, Qt::LeftButton);
        return Next::Again;
    });
    const int status = ws.Run(form);
    return status == 0 && saved ? 0 : 1;
}
