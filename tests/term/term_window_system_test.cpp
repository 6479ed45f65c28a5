// The terminal back end over streams of the test's own, for what a pipe
// cannot show: run-time errors, failing streams, the interactive form.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <sstream>
#include <string_view>

#include "quiz_fixture.h"
#include "window/form1.h"
#include "winsys/run_time_error.h"
#include "winsys/term/term_window_system.h"
#include "winsys/utf.h"

namespace {

using winsys::ControlKind;
using winsys::term::TermWindowSystem;

// The introduction's and the welcome page's lines, from the tests' fixture.
std::string Utf8(std::u16string_view text) { return winsys::ToUtf8(text); }
std::string PageLines(std::size_t page)
{
    return Utf8(fixture::Pages[page].Label) + "\n[" + Utf8(fixture::Pages[page].Button) + "]\n";
}
const std::string Introduction = PageLines(0);
const std::string Welcome = PageLines(1);

struct Outcome {
    std::string Out;
    std::string Err;
    int Status = -1;
};

// A window of a label and a button whose events do what the test says. The
// button comes first in the design and last in tab order.
class ScriptedForm final : public winsys::Form {
public:
    static constexpr winsys::ControlId Button = 0, Label = 1;

    std::function<void()> Load = [] {};
    std::function<void()> Click = [] {};

    const winsys::WindowDesign& Design() const override
    {
        static constexpr std::array<winsys::ControlDesign, 2> controls{{
            {"Command1", ControlKind::CommandButton, u"按钮", 0, 600, 1000, 500, 1},
            {"Label1", ControlKind::Label, u"标签", 0, 0, 1000, 500, 0},
        }};
        static constexpr winsys::WindowDesign design{"Form1", u"Form1", 0, 0, 2000, 2000, controls};
        return design;
    }
    void OnLoad() override { Load(); }
    void OnClick(winsys::ControlId control) override
    {
        if (control == Button) Click();
    }
};

using Program = std::function<int(TermWindowSystem&)>;

Outcome RunOver(const Program& program, const std::string& input, bool interactive = false)
{
    std::istringstream in(input);
    std::ostringstream out, err;
    TermWindowSystem ws(in, out, err, {.Interactive = interactive});
    Outcome outcome;
    outcome.Status = program(ws);
    outcome.Out = out.str();
    outcome.Err = err.str();
    return outcome;
}

int RunForm1(TermWindowSystem& ws, quiz::QuizState state)
{
    window::Form1 form(ws, state);
    return ws.Run(form);
}

struct ErrorCase {
    const char* Name;
    Program Start;
    std::string Input;
    std::string Out;        // all that is shown before the report
    std::string ErrPrefix;  // the report's first line
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.Name; }

class TermRunTimeError : public testing::TestWithParam<ErrorCase> {};

TEST_P(TermRunTimeError, IsReportedOnStandardErrorAndEndsTheRun)
{
    const Outcome run = RunOver(GetParam().Start, GetParam().Input);
    EXPECT_EQ(run.Status, winsys::RunTimeErrorExitStatus);
    EXPECT_EQ(run.Out, GetParam().Out);
    EXPECT_TRUE(run.Err.starts_with(GetParam().ErrPrefix + "\n")) << run.Err;
    EXPECT_TRUE(run.Err.ends_with("\n"));
}

const std::string ScriptedWindow = "标签\n[按钮]\n";

INSTANTIATE_TEST_SUITE_P(
    Sources, TermRunTimeError,
    testing::Values(
        // Form1 past every page: the design state, then an overflow on the press.
        ErrorCase{"OverflowOnThePress",
                  [](auto& ws) { return RunForm1(ws, {.PageIndex = 32767, .Score = 0}); }, "\n\n",
                  "Label1\n( ) Option1\n( ) Option2\n( ) Option3\n[下一题]\n", "运行时错误：溢出"},
        ErrorCase{"WindowOperationInAClick",
                  [](auto& ws) {
                      ScriptedForm form;
                      form.Click = [] { throw winsys::RunTimeError("rejected"); };
                      return ws.Run(form);
                  },
                  "\n\n", ScriptedWindow, "运行时错误：窗口操作失败"},
        ErrorCase{"LabelReadAsAnOption",
                  [](auto& ws) {
                      ScriptedForm form;
                      form.Click = [&] { ws.OptionValue(form, ScriptedForm::Label); };
                      return ws.Run(form);
                  },
                  "\n", ScriptedWindow, "运行时错误：窗口操作失败"},
        ErrorCase{"UnknownErrorInTheFirstLoad",
                  [](auto& ws) {
                      ScriptedForm form;
                      form.Load = [] { throw 42; };
                      return ws.Run(form);
                  },
                  "\n", "", "运行时错误：未知错误"}),
    [](const auto& info) { return info.param.Name; });

// Accepts `room` bytes, then fails every write as a closed pipe does.
class FailingOutput : public std::streambuf {
public:
    explicit FailingOutput(std::size_t room) : room_(room) {}

protected:
    int_type overflow(int_type c) override
    {
        if (room_ == 0) return traits_type::eof();
        --room_;
        return traits_type::not_eof(c);
    }

private:
    std::size_t room_;
};

TEST(TermStreams, FailedWriteIsAReportNotAHang)
{
    for (const std::size_t room : {std::size_t{0}, std::size_t{40}}) {
        FailingOutput failing(room);
        std::ostream out(&failing);
        std::istringstream in(std::string(20, '\n'));
        std::ostringstream err;
        TermWindowSystem ws(in, out, err, {});
        EXPECT_EQ(RunForm1(ws, {}), winsys::RunTimeErrorExitStatus) << room;
        EXPECT_NE(err.str().find("无法写入标准输出"), std::string::npos) << err.str();
    }
}

// Fails every read as a broken terminal does.
class FailingInput : public std::streambuf {
protected:
    int_type underflow() override { throw std::ios_base::failure("read error"); }
};

TEST(TermStreams, FailedReadIsAReport)
{
    FailingInput failing;
    std::istream in(&failing);
    std::ostringstream out, err;
    TermWindowSystem ws(in, out, err, {});
    EXPECT_EQ(RunForm1(ws, {}), winsys::RunTimeErrorExitStatus);
    EXPECT_EQ(out.str(), Introduction);
    EXPECT_NE(err.str().find("无法读取标准输入"), std::string::npos) << err.str();
}

// Gives `text`, then fails the next read with `Fault`.
template <class Fault>
class InputThenFault : public std::streambuf {
public:
    explicit InputThenFault(std::string text) : text_(std::move(text))
    {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    int_type underflow() override { throw Fault(); }

private:
    std::string text_;
};

struct ReadFaultCase {
    const char* Name;
    std::function<std::unique_ptr<std::streambuf>()> Input;
    std::string Out;
    std::string Err;
};
void PrintTo(const ReadFaultCase& c, std::ostream* os) { *os << c.Name; }

class TermReadFault : public testing::TestWithParam<ReadFaultCase> {};

// A failing read ends the run with the report of what failed, never as the
// end of input.
TEST_P(TermReadFault, IsReportedAsWhatFailed)
{
    const auto buffer = GetParam().Input();
    std::istream in(buffer.get());
    std::ostringstream out, err;
    TermWindowSystem ws(in, out, err, {});
    EXPECT_EQ(RunForm1(ws, {}), winsys::RunTimeErrorExitStatus);
    EXPECT_EQ(out.str(), GetParam().Out);
    EXPECT_TRUE(err.str().starts_with(GetParam().Err)) << err.str();
}

struct ReadFailure : std::runtime_error {
    ReadFailure() : std::runtime_error("EIO") {}
};

INSTANTIATE_TEST_SUITE_P(
    Faults, TermReadFault,
    testing::Values(
        ReadFaultCase{"MidRun",
                      [] { return std::make_unique<InputThenFault<ReadFailure>>("\n"); },
                      Introduction + Welcome,
                      "运行时错误：窗口操作失败\n\n无法读取标准输入：EIO\n"},
        ReadFaultCase{"InsideALine",
                      [] { return std::make_unique<InputThenFault<ReadFailure>>("  1"); },
                      Introduction, "运行时错误：窗口操作失败\n\n无法读取标准输入：EIO\n"},
        // Out of memory is named as such, not taken for a read error.
        ReadFaultCase{"OutOfMemory",
                      [] { return std::make_unique<InputThenFault<std::bad_alloc>>(""); },
                      Introduction, "运行时错误：内存不足\n"}),
    [](const auto& info) { return info.param.Name; });

struct InteractiveCase {
    const char* Name;
    quiz::QuizState Start;
    std::string Input;
    std::string Out;
};
void PrintTo(const InteractiveCase& c, std::ostream* os) { *os << c.Name; }

class TermInteractive : public testing::TestWithParam<InteractiveCase> {};

// At a terminal: a title line per window, a prompt per line, the keys of a
// window when they differ from those shown last, and a newline after the
// end of input and after a partial line that the end of input cut off.
TEST_P(TermInteractive, TitlesPromptsAndHints)
{
    const Outcome run = RunOver(
        [&](auto& ws) { return RunForm1(ws, GetParam().Start); }, GetParam().Input, true);
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, GetParam().Out);
    EXPECT_EQ(run.Err, "");
}

// The last question, from the tests' fixture, as the terminal shows it with
// the option of `selected` ('A' to 'C', or 0 for none) marked.
constexpr auto LastQuestionPage = static_cast<std::int16_t>(fixture::ResultPage - 1);
const fixture::Page& LastQuestionRow = fixture::Pages[static_cast<std::size_t>(LastQuestionPage)];
std::string LastQuestionOptions(char selected)
{
    std::string lines;
    for (std::size_t i = 0; i < LastQuestionRow.Options.size(); ++i) {
        lines += (static_cast<char>('A' + i) == selected ? "(*) " : "( ) ") +
                 Utf8(LastQuestionRow.Options[i]) + "\n";
    }
    return lines;
}
const std::string LastQuestion = "\n==== Form1 ====\n" + Utf8(LastQuestionRow.Label) + "\n" +
                                 LastQuestionOptions(0) + "[" + Utf8(LastQuestionRow.Button) +
                                 "]\n请输入 1、2、3 选择答案，直接回车继续，q 退出\n> ";
// Its key chosen by its number.
const std::string KeyInput(1, static_cast<char>('1' + LastQuestionRow.Key - 'A'));
const std::string KeySelected = LastQuestionOptions(LastQuestionRow.Key) + "> ";

INSTANTIATE_TEST_SUITE_P(
    Pages, TermInteractive,
    testing::Values(
        InteractiveCase{"LastQuestionToTheResult", {.PageIndex = LastQuestionPage, .Score = 0},
                        KeyInput + "\n\n",
                        LastQuestion + KeySelected + "\n==== Form1 ====\n" +
                            Utf8(fixture::ResultText(fixture::PointsPerQuestion)) +
                            "\n请输入 q 退出\n> \n"},
        // Pages 0 and 1 take the same keys: shown once, and no option number.
        InteractiveCase{"IntroductionAndWelcome", {}, "\nx\n",
                        "\n==== Form1 ====\n" + Introduction + "请直接回车继续，q 退出\n> " +
                            "\n==== Form1 ====\n" + Welcome + "> 请直接回车继续，q 退出\n> \n"},
        InteractiveCase{"PartialLineAtTheEnd", {.PageIndex = LastQuestionPage, .Score = 0},
                        KeyInput, LastQuestion + "\n" + KeySelected + "\n"},
        InteractiveCase{"PartialQuitAtTheEnd", {.PageIndex = LastQuestionPage, .Score = 0}, " q",
                        LastQuestion + "\n"}),
    [](const auto& info) { return info.param.Name; });

// A window changed by a click, without a reload, is shown again as it now is.
TEST(TermWindow, ChangedInPlaceIsShownAgain)
{
    const Outcome run = RunOver(
        [](auto& ws) {
            ScriptedForm form;
            form.Click = [&] { ws.SetCaption(form, ScriptedForm::Label, u"新标签"); };
            return ws.Run(form);
        },
        "\n\n");
    EXPECT_EQ(run.Out, ScriptedWindow + "新标签\n[按钮]\n");  // the second press changes nothing
    EXPECT_EQ(run.Status, 0);
}

// A form that unloads itself while it loads is never shown: at start-up the
// run ends with status 0 as after the last close, and later the window that
// showed it stays in front and answers.
TEST(TermWindow, FormUnloadedByItsLoadShowsNothing)
{
    const Outcome alone = RunOver(
        [](auto& ws) {
            ScriptedForm form;
            form.Load = [&] { ws.Unload(form); };
            return ws.Run(form);
        },
        "\n");
    EXPECT_EQ(alone.Out, "");
    EXPECT_EQ(alone.Err, "");
    EXPECT_EQ(alone.Status, 0);

    int loads = 0;
    const Outcome later = RunOver(
        [&](auto& ws) {
            ScriptedForm second;
            second.Load = [&] {
                ++loads;
                ws.SetCaption(second, ScriptedForm::Label, u"不该出现");
                ws.Unload(second);
            };
            ScriptedForm first;
            first.Click = [&] { ws.Show(second); };
            return ws.Run(first);
        },
        "\n\nq\n");
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(later.Out.find("不该出现"), std::string::npos) << later.Out;
    EXPECT_TRUE(later.Out.starts_with(ScriptedWindow)) << later.Out;
    EXPECT_EQ(later.Err, "");
    EXPECT_EQ(later.Status, 0);

    // The window pressed unloads itself first: none is left, the run is over.
    const Outcome last = RunOver(
        [](auto& ws) {
            ScriptedForm second;
            second.Load = [&] { ws.Unload(second); };
            ScriptedForm first;
            first.Click = [&] {
                ws.Unload(first);
                ws.Show(second);
            };
            return ws.Run(first);
        },
        "\n\n");
    EXPECT_EQ(last.Out, ScriptedWindow);
    EXPECT_EQ(last.Err, "");
    EXPECT_EQ(last.Status, 0);
}

}  // namespace
