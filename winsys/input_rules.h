#pragma once

#include <cstdint>
#include <optional>

namespace winsys {

// The input rules of a page turn, written once for every back end. A back end
// feeds them the raw events its toolkit gives it and does what they answer;
// they know no toolkit, and no clock but the events' own time stamps.
//
// The window a press turns away from is gone before the user's hand is done:
// the rest of a double, triple or n-fold click (or a double tap) lands on the
// new page at the same place, and is not a press of that page. Keys typed
// while a turn is on its way belong to the new page. Nothing else that still
// reaches an unloaded window is the program's.

// What made a press: each kind counts its own clicks, and a finger may land
// further from its first tap than a mouse may move between clicks.
enum class PointerKind : std::uint8_t { Mouse, Pen, Touch };

// One press or release of a pointer button or a finger.
struct PointerEvent {
    // The toolkit's time stamp in milliseconds, taken modulo 2^32: X11's and
    // Win32's event times wrap, and only differences between them count.
    std::uint32_t TimeMs = 0;
    // Where it happened, in one coordinate space for all windows (the screen,
    // or a page's viewport), in the unit of the limits' distances.
    double X = 0;
    double Y = 0;
    // The toolkit's number for the button; any one number for a finger.
    int Button = 0;
    PointerKind Kind = PointerKind::Mouse;
};

// The platform's multi-click settings, which each back end reads from its
// toolkit or system: the longest time between two presses of one multi-click,
// and how far in each axis a press may lie from the first one.
struct MultiClickLimits {
    std::uint32_t IntervalMs = 500;
    double Distance = 2;        // a mouse or a pen
    double TouchDistance = 16;  // a finger
};

// What a back end does with one event.
enum class InputVerdict : std::uint8_t {
    Deliver,        // the page's own: the toolkit handles it as usual
    Drop,           // no one's: eat it
    ForwardToPage,  // the form's current window's: send it there instead
};

// What reached an unloaded window.
enum class InputKind : std::uint8_t {
    Key,
    PointerPress,
    PointerRelease,
    PointerMotion,
    Wheel,
    Other
};

class TurnInputRules {
public:
    explicit TurnInputRules(MultiClickLimits limits = {}) : limits_(limits) {}

    // The settings may change while the program runs.
    void SetLimits(MultiClickLimits limits) { limits_ = limits; }

    // Input that reaches a loaded window, in the order it arrives.
    InputVerdict OnPress(const PointerEvent& press);
    InputVerdict OnRelease(const PointerEvent& release);
    void OnKey();

    // A page turns (the form's window is unloaded). When the last input was
    // the release of a press, that press turned the page and its tail is to
    // come; after a key, or a press not yet released, none is.
    void OnTurn();

    // Anything that still reaches a window after it was unloaded.
    static constexpr InputVerdict ForUnloadedWindow(InputKind kind)
    {
        return kind == InputKind::Key ? InputVerdict::ForwardToPage : InputVerdict::Drop;
    }

private:
    struct Chain {
        PointerEvent First;
        std::uint32_t LastMs;
    };
    struct Held {
        int Button;
        PointerKind Kind;
    };

    bool ContinuesChain(const PointerEvent& press) const;

    MultiClickLimits limits_;
    std::optional<PointerEvent> lastPress_;
    bool lastInputReleasedIt_ = false;  // the last input was its release
    std::optional<Chain> chain_;        // the turning press and its tail so far
    std::optional<Held> swallowed_;     // a press eaten whose release is to come
};

}  // namespace winsys
