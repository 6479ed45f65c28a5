// Drives quiz.exe from outside, as its user would, through the window
// handles Windows gives every program:
//
//   quiz_driver walk QUIZ ANSWERS [STOP_PAGE [wm_close|sc_close|hold]]
//       walks the quiz, choosing per question page the letters of ANSWERS
//       (comma-separated; "-" chooses nothing, "AB" chooses A and then B), and
//       closes the window on STOP_PAGE (default: the result page); "hold"
//       leaves it open, with the choice made, until someone else ends the quiz
//   quiz_driver keyboard QUIZ
//       Enter, Tab, Space and the arrow keys on the first question pages
//   quiz_driver expect-score QUIZ SCORE
//       starts QUIZ and leaves the walk to someone else (the X11 desktop
//       test's keys); checks every page it sees, that the result page reads
//       SCORE, and closes the quiz there
//   quiz_driver error QUIZ click|start overflow|window
//       a test build that fails on the first click or at start-up: its report
//   quiz_driver time-startup PROGRAM RUNS
//       starts PROGRAM RUNS times, each time from CreateProcess to its window
//       "Form1" shown and painted, then closes it; one line per run
//   quiz_driver time-turn PROGRAM TURNS
//       presses Command1 TURNS times, each time from the click to the new
//       window "Form1" shown and painted, restarting PROGRAM after a whole
//       quiz's turns; one line per turn
//
// The walks print what they check and exit 0 when everything held, 1
// otherwise. The timings print milliseconds, one figure a line; PROGRAM is
// quiz.exe or any program with the same window title and control ids.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quiz_fixture.h"
#include "tests/win32/window_reading.h"
#include "winsys/run_time_error.h"
#include "winsys/utf.h"
#include "winsys/win32/control_ids.h"
#include "winsys/win32/windows_api.h"
#include "winsys/window_system.h"

namespace {

using winsys::win32::ControlWindowId;

// Form1's controls, by their place in its design.
enum Control { Label1, Option1, Option2, Option3, Command1 };
constexpr std::array<Control, 3> Options{Option1, Option2, Option3};

// What each page shows, by PageIndex, and the key: the tests' fixture.
using fixture::Pages;
using fixture::ResultPage;

HANDLE quizProcess = nullptr;  // ended by Fail, so that no quiz outlives its test

[[noreturn]] void Fail(const std::string& what)
{
    std::printf("FAIL: %s\n", what.c_str());
    std::fflush(stdout);
    if (quizProcess != nullptr) TerminateProcess(quizProcess, 99);
    std::exit(1);
}

void Check(bool holds, const std::string& what)
{
    if (!holds) Fail(what);
}

void Passed(const std::string& what)
{
    std::printf("ok: %s\n", what.c_str());
    std::fflush(stdout);
}

std::string Utf8(std::u16string_view text) { return winsys::ToUtf8(text); }

std::string Quoted(std::u16string_view text) { return "\"" + Utf8(text) + "\""; }

bool Running() { return WaitForSingleObject(quizProcess, 0) == WAIT_TIMEOUT; }

// Polls until `condition` gives a value. The quiz is never timed: the limit
// only keeps a broken quiz from hanging the test.
template <class Condition>
auto WaitFor(Condition condition, const std::string& what)
{
    for (int attempt = 0; attempt < 2400; ++attempt) {
        if (auto value = condition()) return value;
        Sleep(50);
    }
    Fail("gave up waiting for " + what);
}

struct Quiz {
    PROCESS_INFORMATION Info{};
};

Quiz Start(const std::wstring& path)
{
    Quiz quiz;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + path + L"\"";
    Check(CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         nullptr, &startup, &quiz.Info) != 0,
          "start the quiz (error " + std::to_string(GetLastError()) + ")");
    quizProcess = quiz.Info.hProcess;
    return quiz;
}

DWORD ExitStatus(const Quiz& quiz)
{
    WaitFor([&] { return !Running(); }, "the quiz to end");
    DWORD status = 0;
    GetExitCodeProcess(quiz.Info.hProcess, &status);
    return status;
}

using win32_testing::ClassName;
using win32_testing::CollectWindow;
using win32_testing::Text;
using win32_testing::WindowSearch;

// The visible top-level windows of the quiz's process.
std::vector<HWND> QuizWindows(const Quiz& quiz)
{
    WindowSearch search{quiz.Info.dwProcessId, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// The quiz's page windows: titled "Form1", and the old page's while it is
// still up, whatever its title by then (a page has Command1).
std::vector<HWND> FormWindows(const Quiz& quiz)
{
    std::vector<HWND> forms;
    for (const HWND window : QuizWindows(quiz)) {
        if (Text(window) == u"Form1" || GetDlgItem(window, ControlWindowId(Command1)) != nullptr) {
            forms.push_back(window);
        }
    }
    return forms;
}

// The quiz's one page window, or nullptr while there is none. Out of a turn
// there is one at most; during one the old page's may still be up.
HWND FormWindow(const Quiz& quiz)
{
    const auto forms = FormWindows(quiz);
    Check(forms.size() <= 1, "one Form1 window at a time");
    return forms.empty() ? nullptr : forms.front();
}

HWND MessageBoxWindow(const Quiz& quiz)
{
    for (const HWND window : QuizWindows(quiz)) {
        if (Text(window) == winsys::RunTimeErrorTitle) return window;
    }
    return nullptr;
}

HWND ControlOf(HWND form, Control control)
{
    const HWND window = GetDlgItem(form, ControlWindowId(control));
    Check(window != nullptr, "Form1 has control " + std::to_string(control));
    return window;
}

bool Checked(HWND form, Control option)
{
    return SendMessageW(ControlOf(form, option), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

HWND Focus(const Quiz& quiz)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(quiz.Info.dwThreadId, &info) ? info.hwndFocus : nullptr;
}

// Lets the quiz finish what it is doing before a state is read.
void Settle(const Quiz& quiz, HWND form)
{
    WaitForInputIdle(quiz.Info.hProcess, 10000);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &result);
}

bool HasStyle(HWND window, LONG_PTR style)
{
    return (GetWindowLongPtrW(window, GWL_STYLE) & style) == style;
}

LONG_PTR ButtonType(HWND window) { return GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK; }

// What Wine cannot show by behaviour: on Windows an auto radio button checks
// itself when it gets the focus, so the options must be manual ones. And one
// option group, no default button, no access keys in the label.
void CheckStyles(HWND form, const std::string& where)
{
    for (const Control option : Options) {
        Check(ButtonType(ControlOf(form, option)) == BS_RADIOBUTTON,
              where + "options are manual radio buttons");
        Check(HasStyle(ControlOf(form, option), WS_GROUP) == (option == Option1),
              where + "the group starts at Option1");
    }
    Check(ButtonType(ControlOf(form, Command1)) == BS_PUSHBUTTON,
          where + "Command1 is a push button, not a default one");
    Check(HasStyle(ControlOf(form, Command1), WS_GROUP | WS_TABSTOP),
          where + "Command1 starts the next group and is a tab stop");
    Check(HasStyle(ControlOf(form, Label1), SS_NOPREFIX), where + "Label1 shows '&' as it is");
    // Screen readers take the role from the system's classes: a dialog.
    Check(ClassName(form) == L"#32770", where + "Form1 is of the system's dialog class");
    Check(!HasStyle(form, WS_THICKFRAME) && !HasStyle(form, WS_MAXIMIZEBOX),
          where + "a fixed border with no maximise box");
    // A screen reader names the option group by the label ahead of it.
    Check(GetWindow(form, GW_CHILD) == ControlOf(form, Label1) &&
              GetWindow(ControlOf(form, Label1), GW_HWNDNEXT) == ControlOf(form, Option1),
          where + "Label1 first in z-order, right ahead of the option group");
    Check((SendMessageW(ControlOf(form, Command1), WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS) == 0,
          where + "the focus is shown from the start");
}

// Everything the page shows, and that it arrived with no option checked.
void CheckPage(HWND form, int page, int score)
{
    const std::string where = "page " + std::to_string(page) + ": ";
    const fixture::Page& expected = Pages[static_cast<std::size_t>(page)];
    Check(Text(form) == u"Form1", where + "title Form1");

    const HWND label = ControlOf(form, Label1);
    const std::u16string labelText = fixture::LabelOf(page, score);
    Check(IsWindowVisible(label), where + "Label1 visible");
    Check(Text(label) == labelText,
          where + "Label1 reads " + Quoted(Text(label)) + ", not " + Quoted(labelText));

    for (std::size_t i = 0; i < Options.size(); ++i) {
        const HWND option = ControlOf(form, Options[i]);
        const std::string name = "Option" + std::to_string(i + 1);
        Check(!Checked(form, Options[i]), where + name + " arrives unchecked");
        if (!expected.HasOptions) {
            Check(!IsWindowVisible(option), where + name + " hidden");
            continue;
        }
        const std::u16string_view text = expected.Options[i];
        Check(IsWindowVisible(option), where + name + " visible");
        Check(Text(option) == text,
              where + name + " reads " + Quoted(Text(option)) + ", not " + Quoted(text));
    }

    const HWND button = ControlOf(form, Command1);
    if (!expected.HasButton) {
        Check(!IsWindowVisible(button), where + "Command1 hidden");
    } else {
        Check(IsWindowVisible(button), where + "Command1 visible");
        Check(Text(button) == expected.Button, where + "Command1 reads " + Quoted(Text(button)) +
                                                   ", not " + Quoted(expected.Button));
    }
    CheckStyles(form, where);
    Passed(where + "texts, visibility, no option checked" +
           (page == ResultPage ? ", score text " + Quoted(labelText) : ""));
}

// The first focus: the first tab stop, never an option's check.
void CheckFirstFocus(const Quiz& quiz, HWND form, int page)
{
    const fixture::Page& shown = Pages[static_cast<std::size_t>(page)];
    const Control first = shown.HasOptions ? Option1 : Command1;
    if (!shown.HasButton && !shown.HasOptions) return;  // nothing to focus
    const HWND expected = ControlOf(form, first);
    WaitFor([&] { return Focus(quiz) == expected; },
            "page " + std::to_string(page) + ": first focus on control " + std::to_string(first));
    Settle(quiz, form);
    for (const Control option : Options) {
        Check(!Checked(form, option), "page " + std::to_string(page) + ": focus checked nothing");
    }
}

// A new window for the next page: its own handle, and the old one gone once
// the new one is up.
HWND NextPage(const Quiz& quiz, std::vector<HWND>& seen, int page)
{
    const HWND form = WaitFor(
        [&]() -> HWND {
            Check(Running(), "the quiz runs on to page " + std::to_string(page));
            const auto forms = FormWindows(quiz);
            if (forms.size() != 1 || std::ranges::find(seen, forms.front()) != seen.end()) {
                return nullptr;
            }
            return forms.front();
        },
        "the window of page " + std::to_string(page) + ", and no other");
    for (const HWND old : seen) Check(!IsWindow(old), "the previous page's window is destroyed");
    seen.push_back(form);
    Settle(quiz, form);
    return form;
}

void Choose(HWND form, char letter, int page)
{
    const Control chosen = Options[static_cast<std::size_t>(letter - 'A')];
    SendMessageW(ControlOf(form, chosen), BM_CLICK, 0, 0);
    for (const Control option : Options) {
        Check(Checked(form, option) == (option == chosen),
              "page " + std::to_string(page) + ": only option " + letter + " checked");
    }
}

void Close(HWND form, const std::string& how)
{
    if (how == "sc_close") {
        PostMessageW(form, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
        PostMessageW(form, WM_CLOSE, 0, 0);
    }
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(',', start)) != std::string::npos; start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

int Walk(const std::wstring& path, const std::string& answers, int stopPage, const std::string& how)
{
    const auto choices = Split(answers);
    for (const auto& choice : choices) {
        for (const char letter : choice) {
            Check(letter == '-' || (letter >= 'A' && letter <= 'C'), "answers are A, B, C or -");
        }
    }
    const Quiz quiz = Start(path);
    std::vector<HWND> seen;
    int score = 0;
    for (int page = 0;; ++page) {
        const HWND form = NextPage(quiz, seen, page);
        CheckPage(form, page, score);
        CheckFirstFocus(quiz, form, page);
        if (page == stopPage && how != "hold") break;
        if (page == ResultPage) break;
        if (Pages[static_cast<std::size_t>(page)].HasOptions) {
            const auto question = static_cast<std::size_t>(page - fixture::FirstQuestionPage());
            const std::string choice = question < choices.size() ? choices[question] : "-";
            char last = 0;
            for (const char letter : choice) {
                if (letter == '-') continue;
                Choose(form, letter, page);
                last = letter;
            }
            if (last == Pages[static_cast<std::size_t>(page)].Key) {
                score += fixture::PointsPerQuestion;
            }
        }
        if (page == stopPage) break;
        SendMessageW(ControlOf(form, Command1), BM_CLICK, 0, 0);
    }
    if (how == "hold") {
        ExitStatus(quiz);
        return 0;
    }
    Close(FormWindow(quiz), how);
    const DWORD status = ExitStatus(quiz);
    Check(status == 0, "exit status 0 after " + how + ", not " + std::to_string(status));
    Passed(how + " on page " + std::to_string(std::min(stopPage, ResultPage)) +
           " ends the quiz, status 0");
    return 0;
}

void PostKey(HWND target, UINT key)
{
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, 0)) << 16;  // MAPVK_VK_TO_VSC
    PostMessageW(target, WM_KEYDOWN, key, scan | 1);
    PostMessageW(target, WM_KEYUP, key, scan | 1 | static_cast<LPARAM>(0xC0000000u));
}

// Presses `key` on the focused control and waits for the focus to land on `to`.
void Press(const Quiz& quiz, HWND form, UINT key, Control to, const std::string& what)
{
    PostKey(Focus(quiz), key);
    const HWND expected = ControlOf(form, to);
    WaitFor([&] { return Focus(quiz) == expected; }, what);
    Settle(quiz, form);
}

void CheckChecked(HWND form, std::optional<Control> only, const std::string& what)
{
    for (const Control option : Options) {
        Check(Checked(form, option) == (only == option), what);
    }
    Passed(what);
}

int Keyboard(const std::wstring& path)
{
    const Quiz quiz = Start(path);
    std::vector<HWND> seen;
    // Pages 0 and 1: the button has the first focus; Enter and Space press it.
    for (int page = 0; page < 2; ++page) {
        const HWND form = NextPage(quiz, seen, page);
        CheckPage(form, page, 0);
        CheckFirstFocus(quiz, form, page);
        PostKey(Focus(quiz), page == 0 ? VK_RETURN : VK_SPACE);
    }
    Passed("Enter and Space press the button that has a page's first focus");
    // Question 1: the arrows move the choice through the group and round.
    const int first = fixture::FirstQuestionPage();
    HWND form = NextPage(quiz, seen, first);
    CheckPage(form, first, 0);
    CheckFirstFocus(quiz, form, first);
    CheckChecked(form, std::nullopt, "question 1: Option1 focused, nothing checked");
    Press(quiz, form, VK_DOWN, Option2, "Down to Option2");
    CheckChecked(form, Option2, "Down checks Option2 only");
    Press(quiz, form, VK_DOWN, Option3, "Down to Option3");
    Press(quiz, form, VK_DOWN, Option1, "Down wraps to Option1");
    CheckChecked(form, Option1, "Down from Option3 wraps round to Option1");
    Press(quiz, form, VK_UP, Option3, "Up to Option3");
    CheckChecked(form, Option3, "Up checks Option3 only");
    Press(quiz, form, VK_TAB, Command1, "Tab to Command1");
    CheckChecked(form, Option3, "Tab leaves the choice alone");
    Press(quiz, form, VK_TAB, Option3, "Tab back into the group");
    Passed("Tab enters the group at its checked option");
    Press(quiz, form, VK_TAB, Command1, "Tab to Command1");
    PostKey(Focus(quiz), VK_SPACE);  // C
    int score = fixture::ScoreOf("C");

    // Question 2: Space checks the focused option; a new page arrives clean.
    form = NextPage(quiz, seen, first + 1);
    CheckPage(form, first + 1, score);
    CheckFirstFocus(quiz, form, first + 1);
    PostKey(Focus(quiz), VK_SPACE);
    WaitFor([&] { return Checked(form, Option1); }, "Space to check Option1");
    CheckChecked(form, Option1, "Space checks the focused Option1");
    Press(quiz, form, VK_DOWN, Option2, "Down to Option2");
    Press(quiz, form, VK_TAB, Command1, "Tab to Command1");
    PostKey(Focus(quiz), VK_RETURN);  // B
    score = fixture::ScoreOf("CB");

    form = NextPage(quiz, seen, first + 2);
    CheckPage(form, first + 2, score);
    CheckFirstFocus(quiz, form, first + 2);
    Passed("question 3 arrives with the focus on Option1 and nothing checked");
    Press(quiz, form, VK_TAB, Command1, "Tab to Command1");
    Press(quiz, form, VK_TAB, Option1, "Tab back into the group, nothing checked");
    CheckChecked(form, std::nullopt, "Tab into the group chooses nothing");
    PostKey(Focus(quiz), VK_RETURN);
    Settle(quiz, form);
    Check(FormWindow(quiz) == form, "Enter on an option presses nothing");
    Passed("Enter on an option leaves the page as it is");
    for (int page = first + 2; page < ResultPage; ++page) {
        if (page > first + 2) {
            form = NextPage(quiz, seen, page);
            CheckPage(form, page, score);
        }
        SendMessageW(ControlOf(form, Command1), BM_CLICK, 0, 0);
    }
    form = NextPage(quiz, seen, ResultPage);
    CheckPage(form, ResultPage, score);
    Close(form, "wm_close");
    const DWORD status = ExitStatus(quiz);
    Check(status == 0, "exit status 0 after the close, not " + std::to_string(status));
    Passed("the keyboard's answers scored " + std::to_string(score) +
           "; closing ended the quiz, status 0");
    return 0;
}

// Someone else walks the quiz: every page this sees must be right, and the
// result page must read `score`; the quiz is closed there.
int ExpectScore(const std::wstring& path, int score)
{
    const Quiz quiz = Start(path);
    int labelMissing = 0;
    for (;;) {
        const HWND form = WaitFor(
            [&]() -> HWND {
                Check(Running(), "the quiz runs on to its result page");
                const auto forms = FormWindows(quiz);
                return forms.size() == 1 ? forms.front() : nullptr;
            },
            "a quiz window");
        Settle(quiz, form);
        // The keys are someone else's: a turn may take the window, and its
        // controls first, at any moment. A window that stays without its
        // label is a fault.
        const HWND label = GetDlgItem(form, ControlWindowId(Label1));
        if (label == nullptr) {
            Check(++labelMissing < 100 || !IsWindow(form), "Form1 has control Label1");
            Sleep(20);
            continue;
        }
        labelMissing = 0;
        if (Text(label).starts_with(u"您的得分是")) {
            CheckPage(form, ResultPage, score);
            // Read, then closed: keys the walker still types after its
            // last press are the result page's, not the desktop's.
            Sleep(250);
            Close(form, "wm_close");
            break;
        }
        Sleep(20);
    }
    const DWORD status = ExitStatus(quiz);
    Check(status == 0, "exit status 0 after the close, not " + std::to_string(status));
    Passed("the walk scored " + std::to_string(score) + "; closing ended the quiz, status 0");
    return 0;
}

// The report: a message box in Chinese, no quiz window left, and the
// error's exit status once it is acknowledged.
int Error(const std::wstring& path, const std::string& when, const std::string& kind)
{
    const std::u16string kindText = kind == "overflow" ? u"溢出" : u"窗口操作失败";
    const Quiz quiz = Start(path);
    if (when == "click") {
        // No page has the test build's PageIndex: the window is at its design.
        std::vector<HWND> seen;
        const HWND form = NextPage(quiz, seen, -1);
        for (int control = Label1; control <= Command1; ++control) {
            const HWND window = ControlOf(form, static_cast<Control>(control));
            const std::u16string_view design =
                fixture::Controls[static_cast<std::size_t>(control)].Caption;
            Check(IsWindowVisible(window) && Text(window) == design,
                  "design state: control " + std::to_string(control) + " reads " +
                      Quoted(Text(window)));
        }
        Passed("the window shows its design state");
        PostMessageW(ControlOf(form, Command1), BM_CLICK, 0, 0);
    }
    const HWND box = WaitFor([&] { return MessageBoxWindow(quiz); }, "the error's message box");
    Check(Text(box) == winsys::RunTimeErrorTitle,
          "report titled " + Quoted(winsys::RunTimeErrorTitle) + ", not " + Quoted(Text(box)));
    std::u16string message;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassName(child) == L"Static") message += Text(child);
    }
    const std::u16string start = u"运行时错误：" + kindText;
    Check(message.starts_with(start),
          "report reads " + Quoted(message) + ", not " + Quoted(start) + "...");
    Check(FormWindow(quiz) == nullptr, "no quiz window is left while the report shows");
    Passed("report " + Quoted(message));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    const DWORD status = ExitStatus(quiz);
    Check(status == static_cast<DWORD>(winsys::RunTimeErrorExitStatus),
          "exit status " + std::to_string(winsys::RunTimeErrorExitStatus) +
              " after the report, not " + std::to_string(status));
    Passed("the quiz ended with status " + std::to_string(status));
    return 0;
}

// ---- timings, for scripts/bench ------------------------------------------

using DelayFunction = LONG(WINAPI*)(BOOLEAN, LARGE_INTEGER*);

// A pause between two looks at the program, far shorter than what is timed
// and than Sleep's millisecond. Not a busy loop: every look asks the Wine
// server, which the program watched needs for its own painting.
void Pause()
{
    static const auto delay = reinterpret_cast<DelayFunction>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDelayExecution")));
    LARGE_INTEGER interval{};
    interval.QuadPart = -1000;  // 100 µs, relative
    if (delay != nullptr) {
        delay(FALSE, &interval);
    } else {
        Sleep(0);
    }
}

// WaitFor with short pauses; the limit only keeps a broken program from
// hanging the benchmark.
template <class Condition>
auto WaitQuickly(Condition condition, const std::string& what)
{
    const ULONGLONG deadline = GetTickCount64() + 120000;
    while (GetTickCount64() < deadline) {
        if (auto value = condition()) return value;
        Pause();
    }
    Fail("gave up waiting for " + what);
}

double Now()
{
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency);
}

// The program's visible window titled "Form1", other than `old`, or nullptr.
// FindWindow reads the title the system keeps, without a message to the
// program that would hold up its painting.
HWND ShownForm(const Quiz& quiz, HWND old = nullptr)
{
    for (HWND window = nullptr;
         (window = FindWindowExW(nullptr, window, nullptr, L"Form1")) != nullptr;) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == quiz.Info.dwProcessId && window != old && IsWindowVisible(window)) {
            return window;
        }
    }
    return nullptr;
}

// The window and every visible control have had their WM_PAINT: nothing is
// left to paint.
bool Painted(HWND window)
{
    if (GetUpdateRect(window, nullptr, FALSE)) return false;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) return false;
    }
    return true;
}

HWND FirstFrame(const Quiz& quiz, HWND old, const std::string& what)
{
    return WaitQuickly(
        [&]() -> HWND {
            Check(Running(), "the program runs on to " + what);
            const HWND form = ShownForm(quiz, old);
            return form != nullptr && Painted(form) ? form : nullptr;
        },
        what);
}

void PrintMilliseconds(double from, double to)
{
    std::printf("%.3f\n", to - from);
    std::fflush(stdout);
}

void End(const Quiz& quiz, HWND form)
{
    Close(form, "wm_close");
    const DWORD status = ExitStatus(quiz);
    Check(status == 0, "exit status 0 after the close, not " + std::to_string(status));
    CloseHandle(quiz.Info.hThread);
    CloseHandle(quiz.Info.hProcess);
    quizProcess = nullptr;
}

int TimeStartUp(const std::wstring& path, int runs)
{
    for (int run = 0; run < runs; ++run) {
        const double start = Now();
        const Quiz quiz = Start(path);
        const HWND form = FirstFrame(quiz, nullptr, "the first window");
        PrintMilliseconds(start, Now());
        End(quiz, form);
    }
    return 0;
}

int TimeTurn(const std::wstring& path, int turns)
{
    for (int done = 0; done < turns;) {
        const Quiz quiz = Start(path);
        HWND form = FirstFrame(quiz, nullptr, "the first window");
        for (int page = 0; page < ResultPage && done < turns; ++page, ++done) {
            const HWND button = GetDlgItem(form, ControlWindowId(Command1));
            Check(button != nullptr && IsWindowVisible(button), "Command1 shown");
            const double start = Now();
            SendMessageW(button, BM_CLICK, 0, 0);
            form = FirstFrame(quiz, form, "the window of the next page");
            PrintMilliseconds(start, Now());
        }
        End(quiz, form);
    }
    return 0;
}

// A count of runs or turns, or nothing when the text is not one.
std::optional<int> Count(const std::string& text)
{
    const bool digits = !text.empty() && text.size() <= 6 &&
                        std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
    return digits ? std::optional<int>(std::stoi(text)) : std::nullopt;
}

int Usage()
{
    std::printf(
        "usage: quiz_driver walk QUIZ ANSWERS [STOP_PAGE [wm_close|sc_close|hold]]\n"
        "       quiz_driver keyboard QUIZ\n"
        "       quiz_driver expect-score QUIZ SCORE\n"
        "       quiz_driver error QUIZ click|start overflow|window\n"
        "       quiz_driver time-startup PROGRAM RUNS\n"
        "       quiz_driver time-turn PROGRAM TURNS\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);  // LF, not CR LF, on the Unix side
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) {
        args.push_back(Utf8(std::u16string(argv[i], argv[i] + wcslen(argv[i]))));
    }
    if (argc < 3) return Usage();
    const std::wstring quiz = argv[2];
    if (args[1] == "walk" && argc >= 4 && argc <= 6) {
        return Walk(quiz, args[3], argc >= 5 ? std::stoi(args[4]) : ResultPage,
                    argc >= 6 ? args[5] : "wm_close");
    }
    if (args[1] == "keyboard" && argc == 3) return Keyboard(quiz);
    if (args[1] == "expect-score" && argc == 4 && Count(args[3])) {
        return ExpectScore(quiz, *Count(args[3]));
    }
    if (args[1] == "error" && argc == 5) return Error(quiz, args[3], args[4]);
    const auto count = argc == 4 ? Count(args[3]) : std::nullopt;
    if (args[1] == "time-startup" && count) return TimeStartUp(quiz, *count);
    if (args[1] == "time-turn" && count) return TimeTurn(quiz, *count);
    return Usage();
}
