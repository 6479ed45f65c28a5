#pragma once

#include <QPointF>
#include <QPointer>
#include <QtGlobal>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "winsys/window_system.h"

class QApplication;
class QEvent;
class QObject;
class QTranslator;
class QWidget;

namespace winsys {

// Exit status when no window can be opened: no display, or the toolkit
// found no platform to draw on.
inline constexpr int NoDisplayExitStatus = 2;

// The window system over Qt 6 Widgets: one top-level widget per load, built
// from the design in logical pixels (Qt scales them for high-DPI screens).
//
// A page turn unloads a window from inside its own click and loads the next
// one. The unloaded window is out of the program's reach at once: no input
// it still receives reaches the form (keys typed at it go on to the form's
// new window), yet it stays on screen until the new window has been exposed,
// so that the desktop is never without the quiz and the window manager hands
// the focus straight from the old window to the new one. The second click of
// a double click that turned the page is not a press on the new page.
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
    };
    // A window unloaded while it may still be on screen.
    struct UnloadedWindow {
        QPointer<QWidget> Window;
        const Form* Of;
    };
    // The press that began the click that turned the page.
    struct TurningPress {
        quint64 Timestamp;
        int Button;
        QPointF Position;  // global
    };
    class InputGate;

    void Load(Form& form);
    bool OnEvent(QObject* receiver, QEvent* event);
    bool OnUnloadedWindowInput(const UnloadedWindow& unloaded, QEvent* event);
    bool IsSecondClickOfTurn(QEvent* event);
    void OnExposed(QObject* window);
    void OnActivated(QObject* window);
    bool HoldsTheFocus(const Form* form) const;
    void Retire(const Form* form, const QWidget* window);
    void RetireForShownWindow(const Form* form);
    void RetireAbandoned();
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
    // Of input that reached a loaded window: the last mouse press, and
    // whether the mouse (not the keyboard) gave the last input.
    std::optional<TurningPress> lastPress_;
    bool lastInputByMouse_ = false;
    std::optional<TurningPress> turningPress_;
    int swallowedButton_ = 0;  // the button whose second click is being eaten
    bool ended_ = false;       // a run-time error has been reported
};

}  // namespace winsys
