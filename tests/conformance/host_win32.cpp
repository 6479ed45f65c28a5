// The conformance host for quiz.exe (host.h), a Windows program of its own
// that runs beside it (under Wine in the tests): it starts the quiz, reads
// its window through the Win32 API as any other program could (Form1 by
// FindWindow, its controls by their ids, their texts, check states,
// visibility and the quiz thread's focus), and plays the user with real
// input (SendInput), which the system routes as a device's.
//
// Usage: host_win32 QUIZ.exe FAULT.exe [overflow]; with "overflow" the run is
// FAULT.exe's, a build whose first press overflows PageIndex.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "tests/win32/window_reading.h"
#include "window/form1_design.h"
#include "winsys/run_time_error.h"
#include "winsys/win32/control_ids.h"
#include "winsys/win32/windows_api.h"
#include "winsys/window_system.h"

namespace {

using conformance::Answer;
using conformance::Command;

// Ends only waits that would never end; no outcome depends on it.
constexpr DWORD PatienceMs = 60000;
// How long an input may take to show any effect before the window is read
// as it is (an input that changes nothing, or a fault the case then names).
constexpr DWORD ChangeMs = 5000;
// The window is read once it has stayed the same this long: a turn's second
// window, if a fault makes one, comes within it.
constexpr DWORD CalmMs = 300;
// A press near the last one comes this much later, unless the case asks for
// clicks ms apart: longer than any double-click time, so that the program
// sees the user's next click, not the tail of the last.
constexpr DWORD LaterMs = 1000;
constexpr int NearPixels = 16;

using win32_testing::ClassName;
using win32_testing::CollectWindow;
using win32_testing::Text;
using win32_testing::WindowSearch;

class Host {
public:
    bool Start(const std::wstring& path)
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring commandLine = L"\"" + path + L"\"";
        if (CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, &startup, &process_) == 0) {
            return false;
        }
        const DWORD start = GetTickCount();
        while (Forms().empty() && Running() && GetTickCount() - start < PatienceMs) Sleep(10);
        Settle(std::nullopt);
        return true;
    }

    ~Host()
    {
        if (process_.hProcess != nullptr && Running()) TerminateProcess(process_.hProcess, 99);
    }

    // The line that answers every command once the run has ended, if it has.
    std::optional<std::string> Ended() const { return ended_; }

    std::string Show() { return conformance::Json(Read()); }

    bool Click(const std::string& name)
    {
        const auto place = PlaceOf(name);
        if (!place) return false;
        Play([&] {
            Later(*place);
            MoveTo(*place);
            Press();
        });
        return true;
    }

    bool Clicks(const std::string& name, int count, int apartMs)
    {
        const auto place = PlaceOf(name);
        if (!place) return false;
        Play([&] {
            Later(*place);
            MoveTo(*place);
            for (int i = 0; i < count; ++i) {
                if (i > 0) Sleep(static_cast<DWORD>(apartMs));
                Press();
            }
        });
        return true;
    }

    bool Key(const std::string& name)
    {
        if (!KeyOf(name)) return false;
        Play([&] { Type(name); });
        return true;
    }

    bool TurnThenKey(const std::string& name)
    {
        const auto place = PlaceOf("Command1");
        if (!place || !KeyOf(name)) return false;
        Play([&] {
            Later(*place);
            MoveTo(*place);
            Press();
            Sleep(1);
            Type(name);
        });
        return true;
    }

    // The close box's command, as the system sends it.
    void Close()
    {
        const auto forms = Forms();
        if (forms.empty()) return;
        PostMessageW(forms.front(), WM_SYSCOMMAND, SC_CLOSE, 0);
        WaitForSingleObject(process_.hProcess, PatienceMs);
        Finish();
    }

private:
    bool Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

    std::vector<HWND> Windows() const
    {
        WindowSearch search{process_.dwProcessId, {}};
        EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
        return search.Found;
    }

    // The quiz's visible windows titled Form1, topmost first.
    std::vector<HWND> Forms() const
    {
        std::vector<HWND> forms;
        for (const HWND window : Windows()) {
            if (Text(window) == window::Form1Design().Title) forms.push_back(window);
        }
        return forms;
    }

    HWND MessageBox() const
    {
        for (const HWND window : Windows()) {
            if (Text(window) == winsys::RunTimeErrorTitle) return window;
        }
        return nullptr;
    }

    // The page the user sees: the foreground Form1, else the topmost.
    HWND Form() const
    {
        const auto forms = Forms();
        if (forms.empty()) return nullptr;
        const HWND foreground = GetForegroundWindow();
        const auto found = std::find(forms.begin(), forms.end(), foreground);
        return found != forms.end() ? *found : forms.front();
    }

    HWND ControlOf(HWND form, winsys::ControlId control) const
    {
        return form == nullptr ? nullptr
                               : GetDlgItem(form, winsys::win32::ControlWindowId(control));
    }

    conformance::Shown Read() const
    {
        conformance::Shown shown;
        const HWND form = Form();
        shown.Windows = static_cast<int>(Forms().size());
        if (form == nullptr) return shown;
        shown.Title = Text(form);
        const auto read = [&](winsys::ControlId id) {
            conformance::Shown::Control control;
            const HWND window = ControlOf(form, id);
            if (window == nullptr) return control;
            control.Caption = Text(window);
            control.Visible = IsWindowVisible(window) != 0;
            control.Selected =
                IsOption(id) && SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
            return control;
        };
        shown.Label = read(window::Label1);
        shown.Options = {read(window::Option1), read(window::Option2), read(window::Option3)};
        shown.Button = read(window::Command1);
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (GetGUIThreadInfo(process_.dwThreadId, &info) && info.hwndFocus != nullptr &&
            GetParent(info.hwndFocus) == form) {
            const int id = GetDlgCtrlID(info.hwndFocus) - winsys::win32::FirstControlWindowId;
            const auto& controls = window::Form1Design().Controls;
            if (id >= 0 && static_cast<std::size_t>(id) < controls.size()) {
                shown.Focus = std::string(controls[static_cast<std::size_t>(id)].Name);
            }
        }
        return shown;
    }

    static bool IsOption(winsys::ControlId id)
    {
        return window::Form1Design().Controls[id].Kind == winsys::ControlKind::OptionButton;
    }

    std::optional<winsys::ControlId> IdOf(const std::string& name) const
    {
        const auto& controls = window::Form1Design().Controls;
        for (std::size_t id = 0; id < controls.size(); ++id) {
            if (controls[id].Name == name) return id;
        }
        return std::nullopt;
    }

    // Where a user clicks the control, on the screen: an option on its
    // circle, the button in its middle.
    std::optional<POINT> PlaceOf(const std::string& name) const
    {
        const auto id = IdOf(name);
        const HWND control = id ? ControlOf(Form(), *id) : nullptr;
        RECT box{};
        if (control == nullptr || GetWindowRect(control, &box) == 0) return std::nullopt;
        const bool option = IsOption(*id);
        const LONG x = option ? box.left + std::min<LONG>(8, (box.right - box.left) / 2)
                              : (box.left + box.right) / 2;
        return POINT{x, (box.top + box.bottom) / 2};
    }

    void Later(POINT place) const
    {
        if (!lastPress_) return;
        if (std::abs(place.x - lastPressAt_.x) > NearPixels ||
            std::abs(place.y - lastPressAt_.y) > NearPixels) {
            return;
        }
        const DWORD since = GetTickCount() - *lastPress_;
        if (since < LaterMs) Sleep(LaterMs - since);
    }

    static void Send(INPUT input) { SendInput(1, &input, sizeof input); }

    void MoveTo(POINT place)
    {
        INPUT input{};
        input.type = INPUT_MOUSE;
        // Absolute positions are in 1/65536 of the primary screen.
        input.mi.dx = MulDiv(place.x, 65536, GetSystemMetrics(SM_CXSCREEN));
        input.mi.dy = MulDiv(place.y, 65536, GetSystemMetrics(SM_CYSCREEN));
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        Send(input);
        at_ = place;
    }

    void Press()
    {
        for (const DWORD flag : {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}) {
            INPUT input{};
            input.type = INPUT_MOUSE;
            input.mi.dwFlags = flag;
            Send(input);
        }
        lastPress_ = GetTickCount();
        lastPressAt_ = at_;
    }

    static std::optional<WORD> KeyOf(const std::string& name)
    {
        if (name == "Tab" || name == "BackTab") return VK_TAB;
        if (name == "Up") return VK_UP;
        if (name == "Down") return VK_DOWN;
        if (name == "Left") return VK_LEFT;
        if (name == "Right") return VK_RIGHT;
        if (name == "Space") return VK_SPACE;
        if (name == "Return") return VK_RETURN;
        return std::nullopt;
    }

    static void KeyEvent(WORD key, bool up)
    {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
        const bool extended = key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT;
        input.ki.dwFlags = (extended ? KEYEVENTF_EXTENDEDKEY : 0) | (up ? KEYEVENTF_KEYUP : 0);
        Send(input);
    }

    static void Type(const std::string& name)
    {
        const WORD key = *KeyOf(name);
        if (name == "BackTab") KeyEvent(VK_SHIFT, false);
        KeyEvent(key, false);
        KeyEvent(key, true);
        if (name == "BackTab") KeyEvent(VK_SHIFT, true);
    }

    template <class Input>
    void Play(Input input)
    {
        const std::string before = Show();
        input();
        Settle(before);
    }

    // Waits for the input's effect: a reading other than `before` (none: any
    // window), then one that stays the same for CalmMs. A run-time error's
    // report is read and acknowledged, as a user would, and ends the run.
    void Settle(std::optional<std::string> before)
    {
        const DWORD start = GetTickCount();
        bool changed = !before;
        std::string last;
        DWORD calmSince = start;
        for (;;) {
            const DWORD now = GetTickCount();
            if (!Running()) return Finish();
            if (const HWND box = MessageBox()) return Acknowledge(box);
            const std::string reading = Show();
            if (!changed) changed = reading != *before || now - start > ChangeMs;
            if (!changed || reading != last || Forms().empty()) calmSince = now;
            last = reading;
            if (changed && now - calmSince >= CalmMs) return;
            if (now - start > PatienceMs) return;
            Sleep(10);
        }
    }

    void Acknowledge(HWND box)
    {
        std::u16string message;
        for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            if (ClassName(child) == L"Static") message += Text(child);
        }
        reports_.push_back(message);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        WaitForSingleObject(process_.hProcess, PatienceMs);
        Finish();
    }

    void Finish()
    {
        DWORD status = 0;
        if (Running() || GetExitCodeProcess(process_.hProcess, &status) == 0) {
            status = 99;  // it did not end: the case says so
            TerminateProcess(process_.hProcess, status);
        }
        ended_ = conformance::Ended(static_cast<int>(status), reports_);
    }

    PROCESS_INFORMATION process_{};
    std::optional<std::string> ended_;
    std::vector<std::u16string> reports_;
    POINT at_{};
    std::optional<DWORD> lastPress_;
    POINT lastPressAt_{};
};

bool Play(Host& host, const Command& command)
{
    const auto& verb = command.Verb;
    const auto& args = command.Arguments;
    if (verb == "click" && args.size() == 1) return host.Click(args[0]);
    if (verb == "clicks" && args.size() == 3) {
        return host.Clicks(args[0], std::atoi(args[1].c_str()), std::atoi(args[2].c_str()));
    }
    if (verb == "key" && args.size() == 1) return host.Key(args[0]);
    if (verb == "turn-then-key" && args.size() == 1) return host.TurnThenKey(args[0]);
    if (verb == "close") {
        host.Close();
        return true;
    }
    return false;  // turn-then-click: the old window is off the screen by then
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);  // lines end in "\n" alone
    if (argc < 3) {
        std::fputs("usage: host_win32 QUIZ.exe FAULT.exe [overflow]\n", stderr);
        return 2;
    }
    const bool overflow = argc > 3 && std::wstring(argv[3]) == L"overflow";
    Host host;
    if (!host.Start(overflow ? argv[2] : argv[1])) {
        std::fprintf(stderr, "host_win32: the quiz could not be started (error %lu)\n",
                     GetLastError());
        return 1;
    }
    for (Command command; conformance::ReadCommand(command);) {
        if (const auto ended = host.Ended()) {
            Answer(*ended);
        } else if (command.Verb == "show") {
            Answer(host.Show());
        } else if (!Play(host, command)) {
            Answer("unsupported");
        } else {
            Answer(host.Ended().value_or("ok"));
        }
    }
    return 0;
}
