#pragma once

#include <QPointer>
#include <map>
#include <memory>
#include <vector>

#include "winsys/window_system.h"

class QApplication;
class QTranslator;
class QWidget;

namespace winsys {

// Exit status when no window can be opened: no display, or the toolkit
// found no platform to draw on.
inline constexpr int NoDisplayExitStatus = 2;

// The window system over Qt 6 Widgets: one top-level widget per load, built
// from the design in logical pixels (Qt scales them for high-DPI screens).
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

    void Load(Form& form);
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
    bool ended_ = false;  // a run-time error has been reported
};

}  // namespace winsys
