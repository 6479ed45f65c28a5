#pragma once

#include <QPointer>
#include <QtGlobal>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "winsys/input_rules.h"
#include "winsys/window_system.h"

class QApplication;
class QEvent;
class QObject;
class QTranslator;
class QWidget;
class QWindow;

namespace winsys {

class X11Desktop;

// Exit status when no window can be opened: no display, or the toolkit
// found no platform to draw on.
inline constexpr int NoDisplayExitStatus = 2;

// The window system over Qt 6 Widgets: one top-level widget per load, built
// from the design in logical pixels (Qt scales them for high-DPI screens).
//
//  [x] Load: Load() builds window and controls from the design, runs OnLoad,
//      then Show displays; FormWindow is fixed in size, placed by the design.
//  [x] Nothing is chosen on arrival: the first focus is set by setFocus,
//      which never checks a QRadioButton.
//  [x] The keyboard of a dialog: CommandButton (Enter, once per press),
//      OptionButton (arrows round the group); the focus marker is kept on.
//  [x] OnClick: QPushButton::clicked of the form's current window only.
//  [x] The page turn: the unloaded window stays up until the new one is
//      viewable (X11) or exposed; then, where the old one held the keyboard
//      focus, the new one takes it (handed over and asked for with the
//      user's latest time), and the old one is hidden at once.
//  [x] The input rules: every press, release and key goes through
//      TurnInputRules, those reaching an unloaded window included.
//  [x] Option state: QRadioButton::isChecked as -1 / 0.
//  [x] One error path: Dispatch wraps every call into the program.
//  [x] Status 0 only from the user's close of the last window.
//  [x] Screen readers: the window's accessible description is the page text.
//
// A page turn unloads a window from inside its own click and loads the next
// one. The unloaded window is out of the program's reach at once: no input
// it still receives reaches the form (keys typed at it go on to the form's
// new window), yet it stays on screen until the new window is up, so that
// the desktop is never without the quiz. The rest of a double or triple
// click that turned the page is not a press on the new page.
class QtWindowSystem final : public WindowSystem {
public:
    // Uses the running QApplication, or creates one that is handed only the
    // program's name: the program takes no command line, so neither does Qt.
    QtWindowSystem();
    ~QtWindowSystem() override;

    int Run(Form& startup) override;
    void Show(Form& form) override;
    void Unload(Form& form) override;
    void SetCaption(Form& form, ControlId control, std::u16string_view text) override;
    void SetVisible(Form& form, ControlId control, bool visible) override;
    std::int16_t OptionValue(Form& form, ControlId control) override;

    // The form's window while it is loaded, else nullptr. Its controls carry
    // their design names as object names.
    QWidget* WindowOf(const Form& form) const;

private:
    struct LoadedWindow {
        QPointer<QWidget> Window;
        std::vector<QPointer<QWidget>> Controls;  // indexed by ControlId
        bool Up = false;                          // it has been on the screen
    };
    // A window unloaded while it may still be on screen.
    struct UnloadedWindow {
        QPointer<QWidget> Window;
        const Form* Of;
        bool Up;                   // it has been on the screen
        quintptr AwaitsUnmap = 0;  // X11: hidden while mapped, deleted on the server's unmap
    };
    // Marks a window whose event is being handled, while it lasts.
    class BusyWindow {
    public:
        BusyWindow(std::vector<const QWidget*>& busy, const QWidget* window) : busy_(busy)
        {
            busy_.push_back(window);
        }
        ~BusyWindow() { busy_.pop_back(); }
        BusyWindow(const BusyWindow&) = delete;
        BusyWindow& operator=(const BusyWindow&) = delete;

    private:
        std::vector<const QWidget*>& busy_;
    };
    class InputGate;

    void Load(Form& form);
    bool OnEvent(QObject* receiver, QEvent* event);
    bool OnTurnRules(QEvent* event);
    bool HeldBehindAPress(QObject* receiver, const QEvent& key);
    void ReplayHeldKeys();
    bool OnUnloadedWindowInput(const UnloadedWindow& unloaded, QEvent* event);
    bool OnExposed(QObject* receiver, QEvent* event);
    bool IsFormWindow(const QWindow& window) const;
    void OnViewable(quintptr native);
    void OnWindowUp(QWindow* window);
    void TakeOver(const Form* form, QWindow& up, std::size_t before, bool current);
    void Retire(const Form* form, std::size_t before);
    void Dispose(QWidget& window, const Form* of, bool up);
    void OnUnmapped(quintptr native);
    void RetireAbandoned();
    bool HoldsTheFocus(const QWidget& window) const;
    bool IsBusy(const QWidget* window) const;
    void SweepDoomed();
    static MultiClickLimits CurrentMultiClickLimits();
    void SetLabelText(QWidget& label, std::u16string_view text);
    QWidget& ControlOf(Form& form, ControlId control);
    template <class Event>
    void Dispatch(Event&& event) noexcept;
    void Report(std::u16string_view message);
    bool OnUserClose(Form& form, const QWidget* window);

    int argc_ = 1;
    char* argv_[2];
    std::unique_ptr<QApplication> ownApplication_;
    std::unique_ptr<QTranslator> translator_;
    std::map<const Form*, LoadedWindow> loaded_;
    std::vector<UnloadedWindow> unloaded_;
    std::unique_ptr<InputGate> gate_;
    std::unique_ptr<X11Desktop> x11_;  // on X11 only
    TurnInputRules rules_;
    // The last press or release fed to the rules, and what they said.
    struct RuledPointer {
        PointerEvent Event;
        bool Press;
        bool Delivered;
    };
    std::optional<RuledPointer> lastRuled_;
    // Keys that came before the press the server had already taken (see
    // HeldBehindAPress), each with the widget it was meant for.
    struct HeldKey {
        QPointer<QObject> Receiver;
        std::unique_ptr<QEvent> Event;
    };
    std::vector<HeldKey> heldKeys_;
    quint32 buttonsSeen_ = 0;  // X button masks of the presses seen, not yet released
    quint32 heldBehind_ = 0;   // the masks of the presses the held keys wait for
    unsigned heldRound_ = 0;   // which holding a time limit belongs to
    bool replayingKeys_ = false;
    quint32 latestInputTime_ = 0;         // of a key or button, as stamped
    std::vector<const QWidget*> busy_;    // windows whose event is being handled
    std::vector<UnloadedWindow> doomed_;  // hidden, their deletion to come
    QWindow* delivering_ = nullptr;       // its Expose is being handled
    bool anyUp_ = false;                  // a window of the program has been on screen
    bool ended_ = false;                  // a run-time error has been reported
};

}  // namespace winsys
