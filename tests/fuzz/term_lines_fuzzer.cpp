// The terminal back end's line handling on any bytes. The input chooses a
// window (0 to 9 options, some hidden, a button or none, tab order forward
// or back), at a terminal or not, the bound on a line (mostly a short one,
// to reach it in few bytes), and is then standard input. A press turns
// the page as Form1 does: unload, show, a new window with nothing chosen.
// Checked against the rules of the input, written out here on their own:
// the presses and what was chosen at each, the hints and what they offer,
// the prompts, and the newline after a partial last line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "winsys/term/term_window_system.h"

namespace {

using fuzz::Require;
using winsys::ControlDesign;
using winsys::ControlId;
using winsys::ControlKind;
using winsys::term::TermWindowSystem;

constexpr std::u16string_view OptionCaptions[] = {u"选项1", u"选项2", u"选项3", u"选项4", u"选项5",
                                                  u"选项6", u"选项7", u"选项8", u"选项9"};

struct Shape {
    std::size_t Options = 0;  // 0 to 9
    unsigned Hidden = 0;      // bit i: the option at design place i is hidden on every load
    bool Button = false;
    bool Backwards = false;   // tab order against design order
    bool Interactive = false;
    std::size_t MaxLineBytes = 4096;

    // The user names options by their place in tab order, from 1.
    std::size_t DesignPlace(std::size_t number) const { return Backwards ? Options - number : number - 1; }
    bool Shown(std::size_t number) const
    {
        return number >= 1 && number <= Options && !(Hidden >> DesignPlace(number) & 1);
    }
};

// A label, the options and maybe a button; each press records the options'
// states, then turns the page.
class Probe final : public winsys::Form {
public:
    Probe(winsys::WindowSystem& ws, const Shape& shape) : ws_(ws), shape_(shape)
    {
        const int count = static_cast<int>(shape.Options) + (shape.Button ? 2 : 1);
        auto tab = [&](int i) { return shape.Backwards ? count - 1 - i : i; };
        controls_.push_back({"Label1", ControlKind::Label, u"标签", 0, 0, 100, 100, tab(0)});
        for (std::size_t i = 0; i < shape.Options; ++i) {
            controls_.push_back({"Option", ControlKind::OptionButton, OptionCaptions[i], 0, 0, 100,
                                 100, tab(static_cast<int>(i) + 1)});
        }
        if (shape.Button) {
            controls_.push_back({"Command1", ControlKind::CommandButton, u"按钮", 0, 0, 100, 100,
                                 tab(count - 1)});
        }
        design_ = {"Probe", u"Probe", 0, 0, 1000, 1000, controls_};
    }

    const winsys::WindowDesign& Design() const override { return design_; }
    void OnLoad() override
    {
        for (std::size_t i = 0; i < shape_.Options; ++i) {
            if (shape_.Hidden >> i & 1) ws_.SetVisible(*this, i + 1, false);
        }
    }
    void OnClick(ControlId) override
    {
        std::size_t chosen = 0;  // by its number
        for (std::size_t number = 1; number <= shape_.Options; ++number) {
            if (ws_.OptionValue(*this, shape_.DesignPlace(number) + 1) == winsys::OptionSelected) {
                Require(chosen == 0, "two options chosen at once");
                chosen = number;
            }
        }
        ChosenAtPress.push_back(chosen);
        ws_.Unload(*this);
        ws_.Show(*this);
    }

    std::vector<std::size_t> ChosenAtPress;

private:
    winsys::WindowSystem& ws_;
    Shape shape_;
    std::vector<ControlDesign> controls_;
    winsys::WindowDesign design_{};
};

// What the input must do, by the rules of the input alone.
struct Expected {
    std::vector<std::size_t> ChosenAtPress;
    std::size_t Hints = 0;
    std::size_t Lines = 0;  // lines read, the last partial one included
    bool Quit = false;
    bool EndsPartial = false;
};

std::size_t OptionNumber(std::string_view answer)
{
    if (answer.size() != 1) return 0;
    const char c = answer[0];
    if (c >= '1' && c <= '9') return static_cast<std::size_t>(c - '0');
    if (c >= 'a' && c <= 'i') return static_cast<std::size_t>(c - 'a' + 1);
    if (c >= 'A' && c <= 'I') return static_cast<std::size_t>(c - 'A' + 1);
    return 0;
}

Expected Predict(std::string_view input, const Shape& shape)
{
    Expected e;
    std::size_t chosen = 0;
    for (std::size_t at = 0; at < input.size() && !e.Quit;) {
        const std::size_t newline = input.find('\n', at);
        std::string_view line = input.substr(at, newline == std::string_view::npos ? std::string_view::npos : newline - at);
        e.EndsPartial = newline == std::string_view::npos;
        at = e.EndsPartial ? input.size() : newline + 1;
        ++e.Lines;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.size() > shape.MaxLineBytes) {
            ++e.Hints;
            continue;
        }
        const std::size_t first = line.find_first_not_of(" \t");
        line = first == std::string_view::npos ? std::string_view{} : line.substr(first, line.find_last_not_of(" \t") - first + 1);
        if (line.empty()) {
            if (shape.Button) {
                e.ChosenAtPress.push_back(chosen);
                chosen = 0;
            }
        } else if (line == "q" || line == "Q") {
            e.Quit = true;
        } else if (const std::size_t n = OptionNumber(line); shape.Shown(n)) {
            chosen = n;
        } else {
            ++e.Hints;
        }
    }
    return e;
}

std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    Shape shape;
    shape.Options = data[0] % 10;
    shape.Button = (data[0] / 10) % 2 == 1;
    shape.Backwards = (data[0] / 20) % 2 == 1;
    shape.Interactive = (data[0] / 40) % 2 == 1;
    shape.Hidden = data[1] | (data[0] / 80u % 2u) << 8;
    shape.MaxLineBytes = data[2] < 240 ? data[2] % 16 : 4096;
    const std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);

    std::istringstream in{std::string(input)};
    std::ostringstream out, err;
    TermWindowSystem ws(in, out, err,
                        {.Interactive = shape.Interactive, .MaxLineBytes = shape.MaxLineBytes});
    Probe probe(ws, shape);
    const int status = ws.Run(probe);

    const Expected e = Predict(input, shape);
    Require(status == 0, "a run on any input ends with status 0");
    Require(err.str().empty(), "nothing on standard error");
    Require(probe.ChosenAtPress == e.ChosenAtPress, "the presses and the options chosen at each");

    const std::string shown = out.str();
    std::size_t hintLines = 0;
    for (const std::string_view line : Lines(shown)) {
        const std::size_t hint = line.find("请");  // every hint, and nothing else, has it
        if (hint == std::string_view::npos) continue;
        ++hintLines;
        const std::string_view text = line.substr(hint);
        Require(text.ends_with("q 退出"), "a hint says how to leave");
        Require((text.find("直接回车继续") != std::string_view::npos) == shape.Button,
                "a hint offers Enter where there is a button");
        for (std::size_t n = 1; n <= 9; ++n) {
            Require((text.find(static_cast<char>('0' + n)) != std::string_view::npos) == shape.Shown(n),
                    "a hint offers exactly the shown options");
        }
    }
    // At a terminal the keys are shown once more, with the first window.
    Require(hintLines == e.Hints + (shape.Interactive ? 1 : 0), "one hint per line not understood");

    if (shape.Interactive) {
        // A prompt before every read: each line and, unless q came first, the end.
        std::vector<std::size_t> prompts;
        for (std::size_t at = shown.find("> "); at != std::string::npos; at = shown.find("> ", at + 2)) {
            prompts.push_back(at);
        }
        Require(prompts.size() == e.Lines + (e.Quit ? 0 : 1), "a prompt per read");
        if (e.EndsPartial && !e.Quit) {
            Require(shown.compare(prompts[e.Lines - 1] + 2, 1, "\n") == 0,
                    "a newline after a partial last line");
        }
        if (!e.Quit) Require(shown.ends_with("> \n"), "a newline after the end of input");
    } else {
        Require(shown.find("> ") == std::string::npos, "no prompt for a script");
        Require(shown.empty() || shown.ends_with('\n'), "only whole lines for a script");
    }
    return 0;
}
