// Every window-system operation of a whole run on the real Qt back end, made
// to fail in turn: the failure is reported in exactly one message box, the
// run ends with the run-time error status, and no operation follows the
// failing one, even when the old window's button is pressed behind the box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <array>
#include <string>

#include "qt_user.h"
#include "quiz_fixture.h"
#include "window/form1.h"
#include "winsys/qt/qt_window_system.h"

namespace {

using testing_support::FailingWindowSystem;
using testing_support::QtUser;
using Next = QtUser::Next;

// Counts the error reports that come up.
class ReportCounter final : public QObject {
public:
    ReportCounter() { QApplication::instance()->installEventFilter(this); }
    ~ReportCounter() override { QApplication::instance()->removeEventFilter(this); }
    int Shown = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(object) != nullptr) {
            ++Shown;
        }
        return false;
    }
};

constexpr std::array<const char*, 3> OptionNames{"Option1", "Option2", "Option3"};

// Plays the user: answers every question by the key with the mouse, closes
// the result page; once the report is up, presses the old window's button
// behind it and closes the report.
Next KeyAnswers(winsys::QtWindowSystem& ws, const window::Form1& form)
{
    QWidget* window = ws.WindowOf(form);
    if (QMessageBox* box = testing_support::ErrorReport()) {
        if (window != nullptr) window->findChild<QPushButton*>("Command1")->click();
        box->close();
        return Next::Again;
    }
    if (window == nullptr) {
        ADD_FAILURE() << "no window and no report";
        return Next::Stop;
    }
    auto* button = window->findChild<QPushButton*>("Command1");
    if (!button->isVisibleTo(window)) {
        window->close();
        return Next::Again;
    }
    const std::string key = fixture::Key();
    const int question = form.State().PageIndex - fixture::FirstQuestionPage();
    if (question >= 0 && question < static_cast<int>(key.size())) {
        const char* name =
            OptionNames[static_cast<std::size_t>(key[static_cast<std::size_t>(question)] - 'A')];
        auto* option = window->findChild<QRadioButton*>(name);
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
    }
    QTest::mouseClick(button, Qt::LeftButton);
    return Next::Again;
}

TEST(QtFaultInjection, EveryOperationOfARunFailingInTurnEndsItCleanly)
{
    winsys::QtWindowSystem ws;
    std::vector<std::string> clean;
    {
        FailingWindowSystem recording(ws);
        window::Form1 form(recording);
        QtUser user;
        user.Play([&] { return KeyAnswers(ws, form); });
        ASSERT_EQ(ws.Run(form), 0);
        ASSERT_EQ(form.State().Score, fixture::MaxScore);
        clean = recording.Calls;
    }
    // A show a page, an unload a turn, an option read a question, and every
    // caption and visibility change of every page.
    ASSERT_GT(clean.size(), 80u);

    for (std::size_t i = 0; i < clean.size(); ++i) {
        const auto occurrence = static_cast<int>(
            std::count(clean.begin(), clean.begin() + static_cast<long>(i) + 1, clean[i]));
        SCOPED_TRACE("failing operation " + std::to_string(i) + ": " + clean[i] + " #" +
                     std::to_string(occurrence));
        FailingWindowSystem failing(ws);
        failing.FailOn(clean[i], occurrence);
        window::Form1 form(failing);
        ReportCounter reports;
        QtUser user;
        user.Play([&] { return KeyAnswers(ws, form); });
        EXPECT_EQ(ws.Run(form), winsys::RunTimeErrorExitStatus);
        EXPECT_EQ(reports.Shown, 1);
        // Exactly the clean run's operations up to the failing one.
        EXPECT_EQ(failing.Calls, std::vector<std::string>(
                                     clean.begin(), clean.begin() + static_cast<long>(i) + 1));
        ws.Unload(form);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (testing::Test::HasFailure()) return;
    }
}

}  // namespace
