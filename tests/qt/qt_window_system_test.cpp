#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleHints>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qt_user.h"
#include "quiz_fixture.h"
#include "support/self_unloading_form.h"
#include "window/form1.h"
#include "window/form1_design.h"
#include "winsys/qt/qt_window_system.h"

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace {

using testing_support::FailingWindowSystem;
using testing_support::QtUser;
using Next = QtUser::Next;
using window::Form1;

template <class Widget = QWidget>
Widget* Child(QWidget* window, const char* name)
{
    return window == nullptr ? nullptr : window->findChild<Widget*>(QString::fromLatin1(name));
}

QString FocusName()
{
    QWidget* focus = QApplication::focusWidget();
    return focus == nullptr ? QStringLiteral("(none)") : focus->objectName();
}

constexpr std::array OptionNames{"Option1", "Option2", "Option3"};

QString Q(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr auto ResultPage = static_cast<std::int16_t>(fixture::ResultPage);

// The selected option's name, or "" when none is.
QString SelectedOption(QWidget* window)
{
    for (const char* name : OptionNames) {
        if (Child<QRadioButton>(window, name)->isChecked()) return QString::fromLatin1(name);
    }
    return {};
}

// A click on the option's mark, where Qt takes it as the user's choice.
void ClickOption(QWidget* option)
{
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
}

class QtBackEnd : public testing::Test {
protected:
    winsys::QtWindowSystem ws;
    QtUser user;
};

// ---- The window as designed -------------------------------------------

struct ControlCase {
    const char* Name;
    const char* Type;  // Qt class
    QRect Geometry;    // logical pixels at 96 DPI
    QString Caption;
};

TEST_F(QtBackEnd, LoadBuildsTheDesignedWindowInPixels)
{
    // No page: the window keeps its design state.
    Form1 form(ws, {.PageIndex = static_cast<std::int16_t>(fixture::PageCount)});
    ws.Show(form);
    QWidget* window = ws.WindowOf(form);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Form1"));
    EXPECT_EQ(window->geometry(), QRect(204, 230, 508, 352));  // the client area

    const std::array<ControlCase, 5> controls{{
        {"Label1", "QLabel", {40, 24, 433, 65}, QStringLiteral("Label1")},
        {"Option1", "QRadioButton", {32, 104, 441, 41}, QStringLiteral("Option1")},
        {"Option2", "QRadioButton", {32, 160, 441, 41}, QStringLiteral("Option2")},
        {"Option3", "QRadioButton", {32, 216, 441, 41}, QStringLiteral("Option3")},
        {"Command1", "QPushButton", {72, 288, 105, 33}, QStringLiteral("下一题")},
    }};
    for (const auto& c : controls) {
        QWidget* control = Child(window, c.Name);
        ASSERT_NE(control, nullptr) << c.Name;
        EXPECT_STREQ(control->metaObject()->className(), c.Type) << c.Name;
        EXPECT_EQ(control->geometry(), c.Geometry) << c.Name;
        EXPECT_TRUE(control->isVisible()) << c.Name;
        EXPECT_TRUE(control->isEnabled()) << c.Name;
        const auto* label = qobject_cast<QLabel*>(control);
        const auto* button = qobject_cast<QAbstractButton*>(control);
        EXPECT_EQ(label ? label->text() : button->text(), c.Caption) << c.Name;
        if (button != nullptr) {
            EXPECT_FALSE(button->isChecked()) << c.Name;
        }
    }
    auto* command = Child<QPushButton>(window, "Command1");
    EXPECT_FALSE(command->isDefault());
    EXPECT_FALSE(command->autoDefault());
}

// The page with the longest label.
constexpr std::int16_t LongestLabelPage()
{
    std::size_t longest = 0;
    for (std::size_t i = 1; i < fixture::PageCount; ++i) {
        if (fixture::Pages[i].Label.size() > fixture::Pages[longest].Label.size()) longest = i;
    }
    return static_cast<std::int16_t>(longest);
}

TEST_F(QtBackEnd, LabelWrapsItsTextInsideItsBox)
{
    Form1 form(ws, {.PageIndex = LongestLabelPage()});
    ws.Show(form);
    auto* label = Child<QLabel>(ws.WindowOf(form), "Label1");
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
    // Wrapped to the box's width, the text still fits its height.
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
        << "no font with Chinese characters";
}

TEST_F(QtBackEnd, CaptionsDefineNoAccessKeys)
{
    Form1 form(ws);
    QString label, button;
    user.Play([&] {
        QWidget* window = ws.WindowOf(form);
        if (!QTest::qWaitForWindowActive(window)) return Next::Stop;
        ws.SetCaption(form, window::Command1, u"&Next");
        ws.SetCaption(form, window::Label1, u"A&B");
        label = Child<QLabel>(window, "Label1")->text();
        button = Child<QPushButton>(window, "Command1")->text();
        QTest::keyClick(window, Qt::Key_N, Qt::AltModifier);
        return Next::Stop;
    });
    EXPECT_EQ(ws.Run(form), QtUser::StillRunning);
    EXPECT_EQ(form.State().PageIndex, 0) << "Alt+N pressed the button";
    EXPECT_EQ(label, QStringLiteral("A&B"));
    EXPECT_EQ(button.remove(QStringLiteral("&&")), QStringLiteral("Next"));  // drawn as "&Next"
}

TEST_F(QtBackEnd, ShowOfALoadedWindowDisplaysItWithoutReloading)
{
    Form1 form(ws);
    ws.Show(form);
    QWidget* window = ws.WindowOf(form);
    ws.SetCaption(form, window::Label1, u"kept");
    window->hide();
    ws.Show(form);
    EXPECT_EQ(ws.WindowOf(form), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Child<QLabel>(window, "Label1")->text(), QStringLiteral("kept"));
}

// What the toolkit cannot do is a run-time error, never a crash.
TEST_F(QtBackEnd, ImpossibleOperationsThrowRunTimeError)
{
    Form1 form(ws);
    EXPECT_THROW(ws.SetCaption(form, window::Label1, u"x"), winsys::RunTimeError);  // not loaded
    ws.Show(form);
    EXPECT_THROW(ws.SetVisible(form, 5, false), winsys::RunTimeError);
    EXPECT_THROW(ws.OptionValue(form, window::Label1), winsys::RunTimeError);
    EXPECT_THROW(ws.OptionValue(form, window::Command1), winsys::RunTimeError);
    ws.Unload(form);
    EXPECT_EQ(ws.WindowOf(form), nullptr);
    EXPECT_THROW(ws.OptionValue(form, window::Option1), winsys::RunTimeError);
    ws.Unload(form);  // unloading what is not loaded does nothing
}

// ---- Option group and keyboard ----------------------------------------

TEST_F(QtBackEnd, OptionsFormOneExclusiveGroupReadAsMinusOneOrZero)
{
    Form1 form(ws, {.PageIndex = 2});
    ws.Show(form);
    QWidget* window = ws.WindowOf(form);
    const auto values = [&] {
        return std::array{ws.OptionValue(form, window::Option1),
                          ws.OptionValue(form, window::Option2),
                          ws.OptionValue(form, window::Option3)};
    };
    EXPECT_EQ(values(), (std::array<std::int16_t, 3>{0, 0, 0}));
    ClickOption(Child(window, "Option1"));
    EXPECT_EQ(values(), (std::array<std::int16_t, 3>{-1, 0, 0}));
    ClickOption(Child(window, "Option3"));
    EXPECT_EQ(values(), (std::array<std::int16_t, 3>{0, 0, -1}));
    ClickOption(Child(window, "Option3"));  // no way to clear it
    EXPECT_EQ(values(), (std::array<std::int16_t, 3>{0, 0, -1}));
}

struct KeyStep {
    Qt::Key Key;
    QString Focus;     // after the key
    QString Selected;  // after the key; "" for none
};

// The group is one tab stop, as in any dialog; the arrows move the focus
// and the choice inside it, round in design order. Tab and focus alone
// choose nothing, and Tab comes back to the chosen option.
TEST_F(QtBackEnd, TabVisitsTheControlsInDesignedOrderArrowsChooseInTheGroup)
{
    Form1 form(ws, {.PageIndex = 2});
    const std::vector<KeyStep> steps{
        {Qt::Key_Tab, "Command1", ""},          {Qt::Key_Backtab, "Option1", ""},
        {Qt::Key_Down, "Option2", "Option2"},   {Qt::Key_Tab, "Command1", "Option2"},
        {Qt::Key_Tab, "Option2", "Option2"},    {Qt::Key_Space, "Option2", "Option2"},
        {Qt::Key_Right, "Option3", "Option3"},  {Qt::Key_Down, "Option1", "Option1"},
        {Qt::Key_Up, "Option3", "Option3"},     {Qt::Key_Left, "Option2", "Option2"},
        {Qt::Key_Return, "Option2", "Option2"}, {Qt::Key_Backtab, "Command1", "Option2"}};
    std::vector<QString> visited;
    std::vector<QString> selected;
    user.Play([&] {
        if (!QTest::qWaitForWindowActive(ws.WindowOf(form))) return Next::Stop;
        if (visited.empty()) visited.push_back(FocusName());  // the first focus
        for (const KeyStep& step : steps) {
            QTest::keyClick(QApplication::focusWidget(), step.Key);
            visited.push_back(FocusName());
            selected.push_back(SelectedOption(ws.WindowOf(form)));
        }
        return Next::Stop;
    });
    EXPECT_EQ(ws.Run(form), QtUser::StillRunning);
    std::vector<QString> expectedFocus{"Option1"};
    std::vector<QString> expectedSelected;
    for (const KeyStep& step : steps) {
        expectedFocus.push_back(step.Focus);
        expectedSelected.push_back(step.Selected);
    }
    EXPECT_EQ(visited, expectedFocus);
    EXPECT_EQ(selected, expectedSelected);
    EXPECT_EQ(form.State().PageIndex, 2) << "Enter on an option pressed the button";
    // The label is in the chain, in front of the options, but takes no focus.
    QWidget* window = ws.WindowOf(form);
    EXPECT_EQ(Child(window, "Label1")->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(Child(window, "Label1")->nextInFocusChain(), Child(window, "Option1"));
    EXPECT_EQ(Child(window, "Option1")->nextInFocusChain(), Child(window, "Option2"));
    EXPECT_EQ(Child(window, "Option2")->nextInFocusChain(), Child(window, "Option3"));
    EXPECT_EQ(Child(window, "Option3")->nextInFocusChain(), Child(window, "Command1"));
}

// ---- Whole runs -------------------------------------------------------

enum class Input { Mouse, Keyboard, ArrowsAndEnter };
constexpr int NoChoice = -1;

// A question's answer from its number (0 on) and its key: 'A' to 'C', or '-'
// for no choice.
using Answering = char (*)(std::size_t question, char key);

struct WalkCase {
    const char* Name;
    Input By;
    Answering Answer;
};

// The answers a walk gives, one a question.
std::string AnswersOf(Answering answer)
{
    std::string answers;
    for (const char key : fixture::Key()) answers += answer(answers.size(), key);
    return answers;
}

char ByTheKey(std::size_t, char key) { return key; }
char NoAnswer(std::size_t, char) { return '-'; }
char Wrong(std::size_t, char key) { return static_cast<char>('A' + (key - 'A' + 1) % 3); }
// Some right, some wrong, one left out.
char Mixed(std::size_t question, char key)
{
    if (question == 7) return '-';
    return question % 3 == 1 ? Wrong(question, key) : key;
}
char MixedTheOtherWay(std::size_t question, char key)
{
    if (question == 4) return '-';
    return question % 3 == 1 ? key : Wrong(question, key);
}

// Selects option `choice` (0 to 2) unless NoChoice and presses Command1 as a user would.
void AnswerByMouse(QWidget* window, int choice)
{
    if (choice != NoChoice)
        ClickOption(Child(window, OptionNames[static_cast<std::size_t>(choice)]));
    QTest::mouseClick(Child(window, "Command1"), Qt::LeftButton);
}

// Space selects the focused option, the arrows move the selection, Tab
// leaves the group for the button and Space presses it.
void AnswerByKeyboard(QWidget* window, int choice)
{
    const bool question = Child(window, "Option1")->isVisible();
    EXPECT_EQ(FocusName(), question ? "Option1" : "Command1");
    if (choice != NoChoice) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        for (int i = 0; i < choice; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    }
    if (question) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(FocusName(), "Command1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
}

// The arrows choose (from Option1 with nothing chosen, Down chooses B), Tab
// leaves the group and Enter presses the button, also where the button has
// the page's first focus.
void AnswerByArrowsAndEnter(QWidget* window, int choice)
{
    const bool question = Child(window, "Option1")->isVisible();
    EXPECT_EQ(FocusName(), question ? "Option1" : "Command1");
    if (choice != NoChoice) {
        const int downs = (choice + 2) % 3 + 1;
        for (int i = 0; i < downs; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        EXPECT_EQ(SelectedOption(window), OptionNames[static_cast<std::size_t>(choice)]);
    }
    if (question) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(FocusName(), "Command1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.Name; }

class QtWalk : public QtBackEnd, public testing::WithParamInterface<WalkCase> {};

TEST_P(QtWalk, EveryPressLoadsANewWindowTheResultWaitsForTheClose)
{
    const std::string answers = AnswersOf(GetParam().Answer);
    Form1 form(ws);
    QPointer<QWidget> previous;
    std::vector<QString> labels;
    int goneBeforeTheNextWasExposed = 0;
    QString result;
    user.Play([&] {
        QWidget* window = ws.WindowOf(form);
        // The last page's window goes once this one is on screen.
        EXPECT_TRUE(QTest::qWaitFor([&] { return previous.isNull(); }))
            << "the last page's window is still there";
        EXPECT_NE(window, nullptr);
        if (window == nullptr || !QTest::qWaitForWindowActive(window)) return Next::Stop;
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(SelectedOption(window), "") << "page " << labels.size();
        labels.push_back(Child<QLabel>(window, "Label1")->text());
        if (!Child(window, "Command1")->isVisible()) {
            result = labels.back();
            window->close();  // the user's close box
            return Next::Again;
        }
        const auto question = labels.size() - 1 - fixture::FirstQuestionPage();
        const char answer = question < answers.size() ? answers[question] : '-';
        const int choice = answer == '-' ? NoChoice : answer - 'A';
        previous = window;
        switch (GetParam().By) {
        case Input::Mouse:
            AnswerByMouse(window, choice);
            break;
        case Input::Keyboard:
            AnswerByKeyboard(window, choice);
            break;
        case Input::ArrowsAndEnter:
            AnswerByArrowsAndEnter(window, choice);
            break;
        }
        // Still on screen, out of the form's reach, until the new window is
        // exposed; deleted only once the click is over.
        EXPECT_NE(ws.WindowOf(form), window);
        EXPECT_FALSE(previous.isNull());
        EXPECT_TRUE(previous->isVisible());
        QObject::connect(previous, &QObject::destroyed, [&] {
            const QWidget* next = ws.WindowOf(form);
            goneBeforeTheNextWasExposed +=
                next == nullptr || !next->windowHandle() || !next->windowHandle()->isExposed();
        });
        return Next::Again;
    });
    EXPECT_EQ(ws.Run(form), 0);
    EXPECT_EQ(goneBeforeTheNextWasExposed, 0);
    const int score = fixture::ScoreOf(answers);
    EXPECT_EQ(result, Q(fixture::ResultText(score)));
    ASSERT_EQ(labels.size(), fixture::PageCount);
    for (std::size_t page = 0; page < labels.size(); ++page) {
        EXPECT_EQ(labels[page], Q(fixture::LabelOf(static_cast<int>(page), score))) << page;
    }
    EXPECT_EQ(ws.WindowOf(form), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, QtWalk,
    testing::Values(WalkCase{"MouseAllByTheKey", Input::Mouse, ByTheKey},
                    WalkCase{"MouseMixed", Input::Mouse, Mixed},
                    WalkCase{"KeyboardAllByTheKey", Input::Keyboard, ByTheKey},
                    WalkCase{"KeyboardNone", Input::Keyboard, NoAnswer},
                    WalkCase{"KeyboardAllWrong", Input::Keyboard, Wrong},
                    WalkCase{"ArrowsAndEnterAllByTheKey", Input::ArrowsAndEnter, ByTheKey},
                    WalkCase{"ArrowsAndEnterMixed", Input::ArrowsAndEnter, MixedTheOtherWay}),
    [](const auto& info) { return std::string(info.param.Name); });

// Between pages the program runs on; only the user's close ends it, on any
// page, with status 0.
TEST_F(QtBackEnd, OnlyTheUsersCloseEndsTheProgram)
{
    for (const int presses : {0, 1, 5, fixture::ResultPage}) {
        SCOPED_TRACE(presses);
        Form1 form(ws);
        int pressed = 0;
        QtUser closer;
        closer.Play([&] {
            QWidget* window = ws.WindowOf(form);
            if (pressed == presses) {
                window->close();
                return Next::Again;
            }
            ++pressed;
            QTest::mouseClick(Child(window, "Command1"), Qt::LeftButton);
            return Next::Again;
        });
        EXPECT_EQ(ws.Run(form), 0);
        EXPECT_EQ(form.State().PageIndex, presses);
        EXPECT_EQ(closer.Turns(), presses + 1);
    }
    Form1 form(ws);
    user.Play([&] {
        if (form.State().PageIndex == 3) return Next::Stop;
        QTest::mouseClick(Child(ws.WindowOf(form), "Command1"), Qt::LeftButton);
        return Next::Again;
    });
    EXPECT_EQ(ws.Run(form), QtUser::StillRunning);
}

// ---- A form that unloads itself while it loads ------------------------

// No top-level window of the program on screen but `except`.
bool NoOtherWindowShown(const QWidget* except = nullptr)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != except && widget->isVisible() &&
            widget->objectName() == QStringLiteral("Form1")) {
            return false;
        }
    }
    return true;
}

TEST_F(QtBackEnd, StartUpFormUnloadedByItsLoadEndsTheRunWithZero)
{
    testing_support::SelfUnloadingForm form(ws);
    user.Play([] { return Next::Stop; });  // reached only if the run waits on
    EXPECT_EQ(ws.Run(form), 0);
    EXPECT_EQ(form.Loads, 1);
    EXPECT_EQ(ws.WindowOf(form), nullptr);
    EXPECT_TRUE(NoOtherWindowShown());
}

// Shown from a press, it displays nothing: the window pressed stays and
// answers, or, when it has unloaded itself, the run ends with status 0 as
// after the last close.
TEST_F(QtBackEnd, FormUnloadedByItsLoadShowsNothing)
{
    for (const bool leaves : {false, true}) {
        SCOPED_TRACE(leaves ? "the pressed window unloaded itself" : "the pressed window stays");
        testing_support::SelfUnloadingForm second(ws);
        testing_support::OpeningForm first(ws, second);
        first.LeavesOnPress = leaves;
        QtUser player;
        int presses = 0;
        player.Play([&] {
            QWidget* window = ws.WindowOf(first);
            if (presses == 2 || window == nullptr) {
                if (window != nullptr) window->close();
                return window != nullptr ? Next::Again : Next::Stop;
            }
            EXPECT_TRUE(NoOtherWindowShown(window));
            EXPECT_EQ(second.Loads, presses);
            ++presses;
            QTest::mouseClick(Child(window, "Command1"), Qt::LeftButton);
            return Next::Again;
        });
        EXPECT_EQ(ws.Run(first), 0);
        EXPECT_EQ(second.Loads, leaves ? 1 : 2);
        EXPECT_EQ(ws.WindowOf(second), nullptr);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(NoOtherWindowShown());
    }
}

// ---- The page turn ----------------------------------------------------

struct StaleCase {
    const char* Name;
    quiz::QuizState Start;
    std::function<void(QWidget* old)> OnOldWindow;  // right after the press
    std::int16_t PageIndex;                         // then
    QString Selected;                               // on the new page
};

void PrintTo(const StaleCase& c, std::ostream* out) { *out << c.Name; }

class QtStaleWindow : public QtBackEnd, public testing::WithParamInterface<StaleCase> {};

// The unloaded window is still on screen until the next is exposed, and Qt
// still delivers to it: nothing of it is a press any more, and keys typed at
// it go on to the new page.
TEST_P(QtStaleWindow, InputToTheUnloadedWindowNeverPressesItsButton)
{
    const StaleCase& c = GetParam();
    Form1 form(ws, c.Start);
    QString label, selected;
    user.Play([&] {
        QWidget* window = ws.WindowOf(form);
        if (!QTest::qWaitForWindowActive(window)) return Next::Stop;
        QTest::mouseClick(Child(window, "Command1"), Qt::LeftButton);
        c.OnOldWindow(window);
        label = Child<QLabel>(ws.WindowOf(form), "Label1")->text();
        selected = SelectedOption(ws.WindowOf(form));
        return Next::Stop;
    });
    EXPECT_EQ(ws.Run(form), QtUser::StillRunning);
    EXPECT_EQ(form.State().PageIndex, c.PageIndex);
    EXPECT_EQ(form.State().Score, c.Start.Score);
    if (c.PageIndex == ResultPage) {
        EXPECT_EQ(label, Q(fixture::ResultText(c.Start.Score)));
    }
    EXPECT_EQ(selected, c.Selected);
}

// On the last question, every question before it answered by the key.
const quiz::QuizState HandIn{
    .PageIndex = static_cast<std::int16_t>(ResultPage - 1),
    .Score = static_cast<std::int16_t>(fixture::MaxScore - fixture::PointsPerQuestion)};

INSTANTIATE_TEST_SUITE_P(
    Cases, QtStaleWindow,
    testing::Values(
        StaleCase{"ClickOnHandIn", HandIn,
                  [](QWidget* old) { QTest::mouseClick(Child(old, "Command1"), Qt::LeftButton); },
                  ResultPage, ""},
        StaleCase{"DoubleClickOnHandIn", HandIn,
                  [](QWidget* old) { QTest::mouseDClick(Child(old, "Command1"), Qt::LeftButton); },
                  ResultPage, ""},
        StaleCase{"AccessibleActionOnHandIn", HandIn,
                  [](QWidget* old) { Child<QPushButton>(old, "Command1")->click(); }, ResultPage,
                  ""},
        StaleCase{"ClickOnAnOption",
                  {.PageIndex = 2},
                  [](QWidget* old) { ClickOption(Child(old, "Option2")); },
                  3,
                  ""},
        StaleCase{"SpaceGoesToTheNewPagesButton",
                  {},
                  [](QWidget* old) { QTest::keyClick(Child(old, "Command1"), Qt::Key_Space); },
                  2,
                  ""},
        StaleCase{"ArrowGoesToTheNewPagesOptions",
                  {.PageIndex = 2},
                  [](QWidget* old) { QTest::keyClick(Child(old, "Command1"), Qt::Key_Down); },
                  3,
                  "Option2"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A burst of clicks at one place on the button, from page 0. A press's time
// is given after the first press; DoubleClickTime stands for the platform's
// double-click interval after the press before it.
constexpr int DoubleClickTime = -1;

struct MultiClickCase {
    const char* Name;
    std::vector<int> PressesAfterMs;  // of the clicks after the first
    QPoint Moved;                     // of those clicks from the first
    std::int16_t PageIndex;           // after all clicks
};

void PrintTo(const MultiClickCase& c, std::ostream* out) { *out << c.Name; }

class QtMultiClick : public QtBackEnd, public testing::WithParamInterface<MultiClickCase> {};

// Sends a click with the given timestamps, as the platform would.
void ClickAt(QWidget* widget, QPoint at, ulong pressed, ulong released)
{
    for (const auto& [type, time] : {std::pair{QEvent::MouseButtonPress, pressed},
                                     std::pair{QEvent::MouseButtonRelease, released}}) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        event.setTimestamp(time);
        QApplication::sendEvent(widget, &event);
    }
}

// The rest of a double or triple click lands on the new page's button, at
// the same place: each click within the double-click time of the one before
// and within its distance of the first is no press; one after that time, or
// elsewhere, is a press of its own.
TEST_P(QtMultiClick, TheTailOfTheTurningClickIsNoPress)
{
    const MultiClickCase& c = GetParam();
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    Form1 form(ws);
    user.Play([&] {
        QWidget* first = ws.WindowOf(form);
        if (!QTest::qWaitForWindowActive(first)) return Next::Stop;
        ulong time = 1'000'000;
        const QPoint at = Child(first, "Command1")->rect().center();
        ClickAt(Child(first, "Command1"), at, time, time + 5);
        const ulong start = time;
        for (const int after : c.PressesAfterMs) {
            time = after == DoubleClickTime ? time + static_cast<ulong>(interval)
                                            : start + static_cast<ulong>(after);
            ClickAt(Child(ws.WindowOf(form), "Command1"), at + c.Moved, time, time + 5);
        }
        return Next::Stop;
    });
    EXPECT_EQ(ws.Run(form), QtUser::StillRunning);
    EXPECT_EQ(form.State().PageIndex, c.PageIndex);
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, QtMultiClick,
    testing::Values(MultiClickCase{"DoubleAt0ms", {0}, {}, 1},
                    MultiClickCase{"DoubleAt30ms", {30}, {}, 1},
                    MultiClickCase{"DoubleAt150ms", {150}, {}, 1},
                    MultiClickCase{"DoubleAt250ms", {250}, {}, 1},
                    MultiClickCase{"DoubleAfterTheDoubleClickTime", {DoubleClickTime}, {}, 2},
                    MultiClickCase{"DoubleElsewhereOnTheButton", {30}, {20, 0}, 2},
                    MultiClickCase{"TripleAt30msApart", {30, 60}, {}, 1},
                    // Each click within the interval of the one before, the
                    // third well after the first's interval.
                    MultiClickCase{"TripleAt250msApart", {250, 500}, {}, 1},
                    MultiClickCase{"ThirdAfterTheDoubleClickTime", {30, DoubleClickTime}, {}, 2},
                    MultiClickCase{"FourthAfterATripleClick", {30, 60, DoubleClickTime}, {}, 2}),
    [](const auto& info) { return std::string(info.param.Name); });

// Without a window manager nobody removes a window for the program: however
// fast the pages turn, the old page and the new one are all there is, and
// the new one is titled as designed as the desktop sees it.
TEST_F(QtBackEnd, AtMostTwoWindowsThroughAWalk)
{
    Form1 form(ws);
    qsizetype most = 0;
    std::vector<QString> titles;
    user.Play([&] {
        QTest::mouseClick(Child(ws.WindowOf(form), "Command1"), Qt::LeftButton);
        most = std::max(most, QGuiApplication::topLevelWindows().size());
        titles.push_back(ws.WindowOf(form)->windowHandle()->title());
        return form.State().PageIndex < ResultPage ? Next::Again : Next::Stop;
    });
    EXPECT_EQ(ws.Run(form), QtUser::StillRunning);
    EXPECT_EQ(form.State().PageIndex, ResultPage);
    EXPECT_LE(most, 2);
    EXPECT_EQ(titles,
              std::vector<QString>(static_cast<std::size_t>(ResultPage), QStringLiteral("Form1")));
}

// ---- Screen readers ---------------------------------------------------

struct AccessibleCase {
    const char* Name;
    std::int16_t PageIndex;
    std::vector<std::pair<QAccessible::Role, QString>> Children;  // the shown controls
};

void PrintTo(const AccessibleCase& c, std::ostream* out) { *out << c.Name; }

class QtAccessible : public QtBackEnd, public testing::WithParamInterface<AccessibleCase> {};

// What assistive technology reads of a page: the window, described by the
// page's text; only the controls shown; the label naming the options.
TEST_P(QtAccessible, TheWindowCarriesThePagesTextAndOnlyWhatIsShown)
{
    const AccessibleCase& c = GetParam();
    Form1 form(ws, {.PageIndex = c.PageIndex});
    ws.Show(form);
    QWidget* window = ws.WindowOf(form);
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->role(), QAccessible::Window);
    EXPECT_EQ(tree->text(QAccessible::Name), QStringLiteral("Form1"));
    const QString label = Child<QLabel>(window, "Label1")->text();
    EXPECT_EQ(tree->text(QAccessible::Description), label);
    std::vector<std::pair<QAccessible::Role, QString>> children;
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface* child = tree->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(tree->indexOfChild(child), i);
        children.emplace_back(child->role(), child->text(QAccessible::Name));
    }
    EXPECT_EQ(children, c.Children);
    // The label names the options where they are shown, nothing elsewhere.
    const auto named = QAccessible::queryAccessibleInterface(Child(window, "Label1"))
                           ->relations(QAccessible::Labelled);
    if (c.Children.size() == 5) {
        QAccessibleInterface* option1 =
            QAccessible::queryAccessibleInterface(Child(window, "Option1"));
        const auto labels = option1->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.front().first->object(), Child(window, "Label1"));
        ASSERT_EQ(named.size(), 1);
        EXPECT_EQ(named.front().first->object(), Child(window, "Option1"));
    } else {
        EXPECT_TRUE(named.empty());
    }
    // The description follows the label.
    ws.SetCaption(form, window::Label1, u"changed");
    EXPECT_EQ(tree->text(QAccessible::Description), QStringLiteral("changed"));
}

using R = QAccessible::Role;

// What a page shows a screen reader, from the tests' fixture: its label, its
// options where it has them, its button where it has one.
AccessibleCase ShownOn(const char* name, int page)
{
    const fixture::Page& row = fixture::Pages[static_cast<std::size_t>(page)];
    AccessibleCase shown{name, static_cast<std::int16_t>(page), {}};
    shown.Children.emplace_back(R::StaticText, Q(fixture::LabelOf(page)));
    if (row.HasOptions) {
        for (const std::u16string_view option : row.Options) {
            shown.Children.emplace_back(R::RadioButton, Q(option));
        }
    }
    if (row.HasButton) shown.Children.emplace_back(R::Button, Q(row.Button));
    return shown;
}

INSTANTIATE_TEST_SUITE_P(Pages, QtAccessible,
                         testing::Values(ShownOn("Introduction", 0),
                                         ShownOn("Question1", fixture::FirstQuestionPage()),
                                         ShownOn("Result", fixture::ResultPage)),
                         [](const auto& info) { return std::string(info.param.Name); });

// The focus marker shows from a page's first focus, before any Tab: the
// focused control looks different from the same control unfocused.
TEST_F(QtBackEnd, TheFocusIsVisibleFromTheStart)
{
    for (const std::int16_t page : {0, 2}) {
        SCOPED_TRACE(page);
        Form1 form(ws, {.PageIndex = page});
        QImage focused, unfocused;
        user.Play([&] {
            if (!QTest::qWaitForWindowActive(ws.WindowOf(form))) return Next::Stop;
            QWidget* focus = QApplication::focusWidget();
            if (focus == nullptr) return Next::Stop;
            focused = focus->grab().toImage();
            focus->clearFocus();
            unfocused = focus->grab().toImage();
            return Next::Stop;
        });
        EXPECT_EQ(ws.Run(form), QtUser::StillRunning);
        ASSERT_FALSE(focused.isNull());
        EXPECT_NE(focused, unfocused) << "no focus marker on the first focus";
        ws.Unload(form);
    }
}

// ---- Run-time errors --------------------------------------------------

struct ErrorCase {
    const char* Name;
    quiz::QuizState Start;
    const char* FailingOperation;  // injected; nullptr for none
    int Occurrence;
    bool DestroyOption1;  // the real back end finds the control gone
    QString Kind;
    int WindowsShown;  // before the report
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.Name; }

class QtRunTimeError : public QtBackEnd, public testing::WithParamInterface<ErrorCase> {};

TEST_P(QtRunTimeError, IsReportedInChineseAndEndsTheProgram)
{
    const ErrorCase& c = GetParam();
    FailingWindowSystem failing(ws);
    if (c.FailingOperation != nullptr) failing.FailOn(c.FailingOperation, c.Occurrence);
    Form1 form(failing, c.Start);
    std::vector<QPointer<QWidget>> windows;
    QString text, title, button;
    quiz::QuizState atReport{};
    user.Play([&] {
        if (QMessageBox* box = testing_support::ErrorReport()) {
            text = box->text();
            title = box->windowTitle();
            button = box->buttons().value(0)->text();
            atReport = form.State();
            // Nothing of the program runs after the failure, even if the
            // user gets at the old window's button.
            if (!windows.empty() && windows.back()) {
                Child<QPushButton>(windows.back(), "Command1")->click();
            }
            box->close();
            return Next::Again;
        }
        QWidget* window = ws.WindowOf(form);
        if (window == nullptr) return Next::Stop;
        if (windows.empty() || windows.back() != window) windows.emplace_back(window);
        if (c.DestroyOption1 && form.State().PageIndex == c.Start.PageIndex + 2) {
            delete Child(window, "Option1");
        }
        QTest::mouseClick(Child(window, "Command1"), Qt::LeftButton);
        return Next::Again;
    });
    EXPECT_EQ(ws.Run(form), winsys::RunTimeErrorExitStatus);
    EXPECT_TRUE(text.startsWith(QStringLiteral("运行时错误"))) << text.toStdString();
    EXPECT_TRUE(text.contains(c.Kind)) << text.toStdString();
    EXPECT_EQ(title, QStringLiteral("运行时错误"));
    EXPECT_EQ(button, QStringLiteral("确定")) << "Qt's translations are not loaded";
    EXPECT_EQ(form.State().PageIndex, atReport.PageIndex);
    EXPECT_EQ(static_cast<int>(windows.size()), c.WindowsShown);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, QtRunTimeError,
    testing::Values(ErrorCase{"CaptionAtStartUp", {}, "SetCaption", 1, false, "窗口操作失败", 0},
                    ErrorCase{"OptionRead", {}, "OptionValue", 1, false, "窗口操作失败", 3},
                    ErrorCase{"ShowOnTurn", {}, "Show", 1, false, "窗口操作失败", 1},
                    ErrorCase{"ControlDestroyed", {}, nullptr, 0, true, "窗口操作失败", 3},
                    ErrorCase{
                        "PageIndexOverflow", {.PageIndex = 32767}, nullptr, 0, false, "溢出", 1}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
