// Whole sessions of the quiz in the terminal, Form1 on the terminal back
// end, against the model of the quiz. Each input byte is one line a user may
// type: Enter, an option by digit or letter (padded or not), a key that does
// nothing, a line over the bound, q. After the run the quiz state must be
// the model's, every hint the one of the page it was asked on, and a
// session that reached the result page must show the model's score.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "support/quiz_model.h"
#include "window/form1.h"
#include "winsys/term/term_window_system.h"
#include "winsys/utf.h"

namespace {

using fuzz::Require;
using winsys::term::TermWindowSystem;

// The bound on a line, short so that lines over it cost few bytes.
constexpr std::size_t MaxLineBytes = 8;

const std::string QuestionHint = "请输入 1、2、3 选择答案，直接回车继续，q 退出";
const std::string ButtonHint = "请直接回车继续，q 退出";
const std::string LeaveHint = "请输入 q 退出";

// The user's session as the model sees it: the page, the option chosen on
// the window in front, the hints the program owes.
struct Session {
    testing_support::QuizModel Model;
    int Chosen = 0;  // 1 to 3, 0 for none
    std::vector<std::string> Hints;
    std::string Input;
    std::size_t LastTyped = 0;  // the length of the last line typed, its newline included

    bool HasOptions() const
    {
        return Model.PageIndex >= fixture::FirstQuestionPage() && Model.PageIndex < fixture::ResultPage;
    }
    const std::string& Hint() const
    {
        return HasOptions() ? QuestionHint : Model.PageIndex == fixture::ResultPage ? LeaveHint : ButtonHint;
    }
    void Type(const std::string& typed)
    {
        Input += typed;
        LastTyped = typed.size();
    }
    void Press(const std::string& typed)
    {
        Type(typed);
        if (Model.PageIndex == fixture::ResultPage) return;  // no button on the result page
        Model.Press([&](quiz::OptionChoice c) { return quiz::IndexOf(c) + 1 == Chosen; });
        Chosen = 0;
    }
    void Choose(int option, const std::string& typed)
    {
        Type(typed);
        if (HasOptions()) {
            Chosen = option;
        } else {
            Hints.push_back(Hint());
        }
    }
    void NotUnderstood(const std::string& typed)
    {
        Type(typed);
        Hints.push_back(Hint());
    }
};

// The model's view of the run must be the run's: ASSERTs of the model made
// fatal here, outside any test.
void ExpectMatches(const testing_support::QuizModel& model, const quiz::QuizState& state)
{
    testing::TestPartResultArray failures;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        model.ExpectMatches(state);
    }
    if (failures.size() > 0) {
        std::fprintf(stderr, "%s\n", failures.GetTestPartResult(0).message());
        Require(false, "the quiz state is the model's");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A session is over after a dozen presses; more events only cost time.
    size = std::min<std::size_t>(size, 64);
    Session s;
    bool quit = false;
    for (std::size_t i = 0; i < size && !quit; ++i) {
        const int option = data[i] / 16 % 3 + 1;
        const char digit = static_cast<char>('0' + option);
        switch (data[i] % 16) {
        case 0: s.Press("\n"); break;
        case 1: s.Press(" \t\r\n"); break;
        case 2: s.Choose(option, std::string(1, digit) + "\n"); break;
        case 3: s.Choose(option, std::string(1, static_cast<char>('a' + option - 1)) + "\n"); break;
        case 4: s.Choose(option, std::string(1, static_cast<char>('A' + option - 1)) + "\n"); break;
        case 5: s.Choose(option, " " + std::string(1, digit) + "\t\r\n"); break;
        // At the bound an answer still counts; one byte over, it is a hint.
        case 6: s.Choose(option, std::string(MaxLineBytes - 1, ' ') + digit + "\n"); break;
        case 7: s.NotUnderstood(std::string(MaxLineBytes, ' ') + digit + "\n"); break;
        case 8: s.NotUnderstood(std::string(MaxLineBytes + 1, ' ') + "\n"); break;
        case 14: s.Choose(option, std::string(MaxLineBytes - 1, '\t') + digit + "\r\n"); break;
        case 9: s.NotUnderstood("4\n"); break;
        case 10: s.NotUnderstood("12\n"); break;
        case 11: s.NotUnderstood("下一题\n"); break;
        case 12: s.NotUnderstood(std::string("\0\n", 2)); break;
        case 13:
            s.Type("q\n");
            quit = true;
            break;
        default: s.Press("\n"); break;  // presses weigh more: sessions reach the end
        }
    }
    // The last line may lack its newline, as when a user ends with Ctrl-D
    // (an empty one would then be no line at all).
    if (size > 0 && data[0] % 2 == 1 && s.LastTyped > 1) s.Input.pop_back();

    std::istringstream in(s.Input);
    std::ostringstream out, err;
    TermWindowSystem ws(in, out, err, {.MaxLineBytes = MaxLineBytes});
    window::Form1 form(ws);
    const int status = ws.Run(form);

    Require(status == 0, "a session ends with status 0");
    Require(err.str().empty(), "nothing on standard error");
    ExpectMatches(s.Model, form.State());

    std::vector<std::string> hints;
    std::istringstream shown(out.str());
    for (std::string line; std::getline(shown, line);) {
        if (line.starts_with("请")) hints.push_back(line);
    }
    Require(hints == s.Hints, "each hint is its page's, one per line not understood");
    const std::string result = winsys::ToUtf8(fixture::ResultText(s.Model.Score)) + "\n";
    Require((out.str().find(result) != std::string::npos) == (s.Model.PageIndex == fixture::ResultPage),
            "the result page shows the model's score");
    return 0;
}
