// The conformance host over the Qt window system, on whatever platform Qt
// runs (the tests use offscreen): real widgets, played by real events sent
// through the application (host.h). Started with "overflow", the run begins
// where the next press overflows PageIndex.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstring>

#include "host.h"
#include "window/form1.h"
#include "winsys/qt/qt_window_system.h"

namespace {

using conformance::Answer;
using conformance::Command;

// Passing the length in UTF-16 code units copies surrogate pairs whole and does not stop at an
// embedded zero.
std::u16string ToU16(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Plays the commands from inside Qt's event loop: each turn reads one command, plays it, answers,
// and queues the next turn. It holds the window system and the form by reference, so both must
// outlive it.
class Host {
public:
    Host(winsys::QtWindowSystem& ws, window::Form1& form) : ws_(ws), form_(form) {}

    // Only queues the first turn, which waits for the event loop; that is why main can call this
    // before Run.
    void Start()
    {
        QTimer::singleShot(0, &context_, [this] { Turn(); });
    }

    // Filled as error reports are dismissed, and read by main for the ended line once Run has
    // returned.
    std::vector<std::u16string> Reports;

private:
    QWidget* Current() const { return ws_.WindowOf(form_); }

    // Accepts a null window and then finds nothing, so callers need not test for one first.
    QWidget* Child(QWidget* window, const std::string& name) const
    {
        return window == nullptr ? nullptr
                                 : window->findChild<QWidget*>(QString::fromStdString(name));
    }

    // Every command waits for the form's window to be up, as a user would.
    QWidget* Ready()
    {
        QWidget* window = Current();
        if (window != nullptr) {
            static_cast<void>(QTest::qWaitForWindowExposed(window));
            window->activateWindow();
            static_cast<void>(QTest::qWaitForWindowActive(window));
        }
        // The waits above process events, which may change the window, so it is looked up again.
        // Their results are dropped: a wait that times out does not stop the command.
        return Current();
    }

    // The events go straight to the widget as built here, so Qt makes no double-click event out of
    // two close presses. How far apart clicks are shows only in the time stamps.
    void ClickAt(QWidget* widget, QPoint at)
    {
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            event.setTimestamp(now_);
            now_ += 1;
            QApplication::sendEvent(widget, &event);
        }
    }

    // Where a user clicks a control: an option on its circle, a button in
    // its middle.
    static QPoint PlaceOf(QWidget* control)
    {
        // A radio button may ignore a press beyond its circle and text, and the middle of a wide
        // one can lie there.
        if (qobject_cast<QRadioButton*>(control) != nullptr) {
            return {8, control->height() / 2};
        }
        return control->rect().center();
    }

    void Click(QWidget* window, const std::string& name)
    {
        // An event sent to a hidden widget would still be delivered, though no user could click
        // it. A missing or hidden control is skipped, and the command still counts as played.
        if (QWidget* control = Child(window, name); control != nullptr && control->isVisible()) {
            ClickAt(control, PlaceOf(control));
        }
    }

    static int KeyOf(const std::string& name)
    {
        if (name == "Tab") return Qt::Key_Tab;
        if (name == "BackTab") return Qt::Key_Backtab;
        if (name == "Up") return Qt::Key_Up;
        if (name == "Down") return Qt::Key_Down;
        if (name == "Left") return Qt::Key_Left;
        if (name == "Right") return Qt::Key_Right;
        if (name == "Space") return Qt::Key_Space;
        if (name == "Return") return Qt::Key_Return;
        // Zero marks an unknown name. Play tests for it before calling Type, so such a command is
        // unsupported.
        return 0;
    }

    static void Type(QWidget* window, int key)
    {
        if (window == nullptr) return;
        // This is the window's own focus child, which it remembers even while another window is
        // active, so a key can still be aimed at the old window after a turn.
        QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
        QTest::keyClick(target, static_cast<Qt::Key>(key),
                        key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    }

    conformance::Shown Show()
    {
        conformance::Shown shown;
        // Counts the visible windows themselves instead of asking the window system, so two forms
        // up at once are reported as 2.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("Form1") && widget->isVisible()) {
                ++shown.Windows;
            }
        }
        QWidget* window = Current();
        if (window == nullptr) return shown;
        shown.Title = ToU16(window->windowTitle());
        auto seen = [this, window](const char* name) {
            QWidget* control = Child(window, name);
            conformance::Shown::Control result;
            if (auto* label = qobject_cast<QLabel*>(control)) result.Caption = ToU16(label->text());
            if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                result.Caption = ToU16(button->text());
                // A push button is a QAbstractButton too; the cast limits Selected to the options.
                result.Selected = qobject_cast<QRadioButton*>(button) && button->isChecked();
            }
            // Asks about the control relative to its window, so a window that is itself not
            // showing does not make its controls read as hidden.
            result.Visible = control != nullptr && control->isVisibleTo(window);
            return result;
        };
        shown.Label = seen("Label1");
        shown.Options = {seen("Option1"), seen("Option2"), seen("Option3")};
        shown.Button = seen("Command1");
        if (QWidget* focus = window->focusWidget()) shown.Focus = focus->objectName().toStdString();
        return shown;
    }

    // Plays one command; false when it is not one of the host's.
    bool Play(const Command& command)
    {
        const auto& args = command.Arguments;
        // As the first command, "clicks Command1 2 100" stamps its first press 1001000 and release
        // 1001001. The clock then stands at 1001002, and adding 100 puts the second press at
        // 1001102. Nothing sleeps.
        now_ += 1000;  // the user's pause between two acts
        QWidget* window = Ready();
        if (command.Verb == "click" && args.size() == 1) {
            Click(window, args[0]);
        } else if (command.Verb == "clicks" && args.size() == 3) {
            const int count = std::stoi(args[1]);
            const ulong apart = std::stoul(args[2]);
            QWidget* control = Child(window, args[0]);
            if (control == nullptr) return true;
            // Measured once, before the first click can replace the window or move the control.
            const QPoint at = PlaceOf(control);
            for (int i = 0; i < count; ++i) {
                // Each click lands where the first did, on whatever window is there now.
                if (QWidget* target = Child(Current(), args[0]); target != nullptr) {
                    ClickAt(target, at);
                }
                now_ += apart;
            }
        } else if (command.Verb == "key" && args.size() == 1 && KeyOf(args[0]) != 0) {
            Type(window, KeyOf(args[0]));
        } else if (command.Verb == "turn-then-key" && args.size() == 1 && KeyOf(args[0]) != 0) {
            // The click may destroy this window. A QPointer then turns null, which Type accepts
            // and the click branch below tests for; a plain pointer would dangle.
            const QPointer<QWidget> old = window;
            Click(window, "Command1");
            Type(old, KeyOf(args[0]));
        } else if (command.Verb == "turn-then-click" && args.size() == 1) {
            const QPointer<QWidget> old = window;
            Click(window, "Command1");
            if (old) Click(old, args[0]);
        } else if (command.Verb == "close") {
            if (window != nullptr) window->close();
        } else {
            return false;
        }
        return true;
    }

    void Turn()
    {
        Command command;
        if (!conformance::ReadCommand(command)) {
            // Input ended before the run did: leave the event loop without queueing another turn.
            QApplication::exit(-1000);
            return;
        }
        if (command.Verb == "show") {
            Ready();
            Answer(conformance::Json(Show()));
        } else if (!Play(command)) {
            Answer("unsupported");
        } else if (QMessageBox* report = ErrorReport()) {
            // The user reads the report and dismisses it: that ends the run.
            Reports.push_back(ToU16(report->text()));
            report->accept();
            return;
        } else if (command.Verb == "close" && Current() == nullptr) {
            return;  // the run ends with the close
        } else {
            Answer("ok");
        }
        // Queued, not looped, so that Qt can handle its pending events between two commands.
        QTimer::singleShot(0, &context_, [this] { Turn(); });
    }

    static QMessageBox* ErrorReport()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box != nullptr && box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    }

    winsys::QtWindowSystem& ws_;
    window::Form1& form_;
    // The queued turns are tied to this object, so a turn still pending when the host is destroyed
    // is dropped and not run on a dead host.
    QObject context_;
    ulong now_ = 1'000'000;  // the events' time stamps, in ms
};

}  // namespace

int main(int argc, char** argv)
{
    winsys::QtWindowSystem ws;
    quiz::QuizState start{};
    if (argc > 1 && std::strcmp(argv[1], "overflow") == 0) start.PageIndex = 32767;
    window::Form1 form(ws, start);
    Host host(ws, form);
    // Must come before Run, which does not return until the run is over; without a queued turn no
    // command would be read.
    host.Start();
    const int status = ws.Run(form);
    const std::string ended = conformance::Ended(status, host.Reports);
    Answer(ended);
    for (Command command; conformance::ReadCommand(command);) Answer(ended);
    return 0;
}
