#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>
#include <string>

#include "winsys/qt/qt_window_system.h"
#include "winsys/run_time_error.h"

namespace testing_support {

// Plays the user inside Qt's running event loop: each turn is an event of
// its own, run after the previous one has returned to the loop and the
// windows it unloaded have been deleted.
class QtUser {
public:
    enum class Next { Again, Stop };

    // Run's status when the user stopped with the program still running.
    static constexpr int StillRunning = -1000;
    // Run's status when the turns never stopped.
    static constexpr int Runaway = -2000;

    // Starts the turns once Run enters the event loop. A turn returns Stop
    // to end the loop with StillRunning; after a close or an error report
    // the program's own status ends it.
    void Play(std::function<Next()> turn)
    {
        QTimer::singleShot(0, &context_, [this, turn = std::move(turn)] { TakeTurn(turn); });
    }

    int Turns() const { return turns_; }

private:
    void TakeTurn(const std::function<Next()>& turn)
    {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (++turns_ > 100) {
            QApplication::exit(Runaway);
            return;
        }
        if (turn() == Next::Stop) {
            QApplication::exit(StillRunning);
            return;
        }
        QTimer::singleShot(0, &context_, [this, turn] { TakeTurn(turn); });
    }

    QObject context_;  // pending turns die with the user
    int turns_ = 0;
};

// The one visible error report, or nullptr.
inline QMessageBox* ErrorReport()
{
    QMessageBox* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
            found = box;
        }
    }
    return found;
}

// The Qt window system with any operation made to fail on demand: it
// forwards to the real one, so the failure comes out of the program's own
// call into the window system, as a failing toolkit call would.
class FailingWindowSystem final : public winsys::WindowSystem {
public:
    explicit FailingWindowSystem(winsys::WindowSystem& real) : real_(real) {}

    // Makes the `occurrence`-th call of `operation` throw RunTimeError.
    void FailOn(std::string operation, int occurrence) { failAt_[operation] = occurrence; }

    int Run(winsys::Form& startup) override { return real_.Run(startup); }
    void Show(winsys::Form& form) override
    {
        Count("Show");
        real_.Show(form);
    }
    void Unload(winsys::Form& form) override
    {
        Count("Unload");
        real_.Unload(form);
    }
    void SetCaption(winsys::Form& form, winsys::ControlId control,
                    std::u16string_view text) override
    {
        Count("SetCaption");
        real_.SetCaption(form, control, text);
    }
    void SetVisible(winsys::Form& form, winsys::ControlId control, bool visible) override
    {
        Count("SetVisible");
        real_.SetVisible(form, control, visible);
    }
    std::int16_t OptionValue(winsys::Form& form, winsys::ControlId control) override
    {
        Count("OptionValue");
        return real_.OptionValue(form, control);
    }

private:
    void Count(const std::string& operation)
    {
        const auto found = failAt_.find(operation);
        if (found != failAt_.end() && ++seen_[operation] == found->second) {
            throw winsys::RunTimeError("injected failure of " + operation);
        }
    }

    winsys::WindowSystem& real_;
    std::map<std::string, int> failAt_;
    std::map<std::string, int> seen_;
};

}  // namespace testing_support
