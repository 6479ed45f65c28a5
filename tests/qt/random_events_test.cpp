// Random user sessions against Form1 on the real Qt widgets: clicks on any
// control, Tab and Backtab, arrows, Space on the focused widget, and the
// close box at any moment. After every event, once it has returned to the
// event loop, the run must agree with a model of the quiz.
//
// Replay one session: QUIZ_QT_RANDOM_SEED=<seed> QUIZ_QT_RANDOM_RUNS=1 qt_stress_tests
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <random>

#include "qt_user.h"
#include "support/quiz_model.h"
#include "window/form1.h"
#include "winsys/qt/qt_window_system.h"

namespace {

using testing_support::QtUser;
using Next = QtUser::Next;

unsigned long EnvOr(const char* name, unsigned long fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtoul(value, nullptr, 10) : fallback;
}

QString Q(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr const char* ControlNames[] = {"Label1", "Option1", "Option2", "Option3", "Command1"};

QWidget* Control(QWidget* window, int index)
{
    return window->findChild<QWidget*>(QString::fromLatin1(ControlNames[index]));
}

QRadioButton* Option(QWidget* window, int choice)
{
    return qobject_cast<QRadioButton*>(Control(window, 1 + choice));
}

// The quiz's visible windows; the report and deleted pages do not count.
int VisibleQuizWindows()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        count += widget->objectName() == QLatin1String("Form1") && widget->isVisible();
    }
    return count;
}

// The window must show exactly the page as the tests' fixture has it.
void ExpectShowsPage(QWidget* window, const quiz::QuizState& state)
{
    ASSERT_GE(state.PageIndex, 0);
    ASSERT_LT(state.PageIndex, static_cast<int>(fixture::PageCount));
    const fixture::Page& page = fixture::Pages[static_cast<std::size_t>(state.PageIndex)];
    EXPECT_EQ(qobject_cast<QLabel*>(Control(window, 0))->text(),
              Q(fixture::LabelOf(state.PageIndex, state.Score)));
    for (int i = 0; i < 3; ++i) {
        QRadioButton* option = Option(window, i);
        EXPECT_EQ(option->isVisibleTo(window), page.HasOptions);
        if (page.HasOptions) {
            EXPECT_EQ(option->text(), Q(page.Options[static_cast<std::size_t>(i)]));
        }
    }
    auto* button = qobject_cast<QPushButton*>(Control(window, 4));
    EXPECT_EQ(button->isVisibleTo(window), page.HasButton);
    if (page.HasButton) {
        EXPECT_EQ(button->text(), Q(page.Button));
    }
}

struct Session {
    winsys::QtWindowSystem& ws;
    window::Form1& form;
    std::mt19937 random;
    testing_support::QuizModel model{};
    int events = 0;
    bool closed = false;
    QPointer<QWidget> lastWindow{};

    Next operator()()
    {
        Check();
        if (testing::Test::HasFatalFailure() || events++ == 90) return Next::Stop;
        QWidget* window = ws.WindowOf(form);
        if (!QTest::qWaitForWindowActive(window)) {
            ADD_FAILURE() << "the page's window never became active";
            return Next::Stop;
        }
        const int kind = std::uniform_int_distribution<int>(0, 6)(random);
        const int target = std::uniform_int_distribution<int>(0, 4)(random);
        QWidget* button = Control(window, 4);
        QWidget* focus = QApplication::focusWidget();
        const bool presses =
            button->isVisibleTo(window) &&
            ((kind == 0 && target == 4) || kind == 6 || (kind == 4 && focus == button));
        if (presses) {
            model.Press([&](quiz::OptionChoice choice) {
                return Option(window, static_cast<int>(quiz::IndexOf(choice)))->isChecked();
            });
        }
        switch (kind) {
        case 0:
            Click(window, target);
            break;
        case 1:
            QTest::keyClick(focus ? focus : window, random() % 2 ? Qt::Key_Tab : Qt::Key_Backtab);
            break;
        case 2: {
            static constexpr Qt::Key Arrows[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left,
                                                 Qt::Key_Right};
            QTest::keyClick(focus ? focus : window, Arrows[random() % 4]);
            break;
        }
        case 3:
            if (random() % 20 == 0) {
                closed = true;
                window->close();  // the user's close box
            }
            break;
        case 4:
            QTest::keyClick(focus ? focus : window, Qt::Key_Space);
            break;
        case 5:
            Click(window, 1 + static_cast<int>(random() % 3));
            break;
        default:
            Click(window, 4);
            break;
        }
        return Next::Again;
    }

    // A user can only click what is shown; options on their mark.
    static void Click(QWidget* window, int index)
    {
        QWidget* control = Control(window, index);
        if (!control->isVisibleTo(window)) return;
        const QPoint at =
            index >= 1 && index <= 3 ? QPoint(8, control->height() / 2) : control->rect().center();
        QTest::mouseClick(control, Qt::LeftButton, {}, at);
    }

    void Check()
    {
        const auto& state = form.State();
        model.ExpectMatches(state);
        if (testing::Test::HasFatalFailure()) return;
        ASSERT_EQ(testing_support::ErrorReport(), nullptr);
        ASSERT_FALSE(closed) << "the program went on after the close";
        // The last page's window stays until this one is on screen.
        ASSERT_TRUE(QTest::qWaitFor([] { return VisibleQuizWindows() == 1; }))
            << "exactly one window once a page is up, until the user closes it";
        QWidget* window = ws.WindowOf(form);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->isVisible());
        if (window != lastWindow) {  // a new page comes up with no option selected
            for (int i = 0; i < 3; ++i) ASSERT_FALSE(Option(window, i)->isChecked());
            lastWindow = window;
        }
        ExpectShowsPage(window, state);
    }
};

TEST(QtRandomEvents, EverySessionAgreesWithTheModel)
{
    const unsigned long base = EnvOr("QUIZ_QT_RANDOM_SEED", 20261223);
    const unsigned long runs = EnvOr("QUIZ_QT_RANDOM_RUNS", 300);
    std::cout << "random sessions: seeds " << base << " to " << base + runs - 1 << "\n";
    winsys::QtWindowSystem ws;
    int closedRuns = 0, resultPagesReached = 0;
    for (unsigned long seed = base; seed < base + runs; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        window::Form1 form(ws);
        Session session{ws, form, std::mt19937(static_cast<std::mt19937::result_type>(seed))};
        QtUser user;
        user.Play(std::ref(session));
        const int status = ws.Run(form);
        if (!session.closed) {
            ws.Unload(form);  // the user walked away; tidy up for the next session
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (testing::Test::HasFailure()) {
            std::cout << "replay: QUIZ_QT_RANDOM_SEED=" << seed << " QUIZ_QT_RANDOM_RUNS=1\n";
            return;
        }
        EXPECT_EQ(status, session.closed ? 0 : QtUser::StillRunning)
            << "the program ends only after a close";
        EXPECT_EQ(ws.WindowOf(form), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([] { return VisibleQuizWindows() == 0; }));
        closedRuns += session.closed;
        resultPagesReached += form.State().PageIndex == fixture::ResultPage;
    }
    // The sessions must really reach both ends of the quiz to prove anything.
    if (runs >= 100) {
        EXPECT_GT(closedRuns, runs / 10);
        EXPECT_GT(resultPagesReached, runs / 50);
    }
    std::cout << closedRuns << " closed, " << resultPagesReached << " reached the result page\n";
}

}  // namespace
