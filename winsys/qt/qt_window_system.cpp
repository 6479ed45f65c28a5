#include "qt_window_system.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointingDevice>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleHints>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "winsys/run_time_error.h"
#include "winsys/twips.h"
#include "x11_desktop.h"

namespace winsys {

namespace {

// Qt lays out in logical pixels of 96 DPI and scales them to the screen.
constexpr int LogicalDpi = 96;

int Px(int twips) { return TwipsToPixels(twips, LogicalDpi); }

// The pictures built into the program, the same that are installed under the
// desktop entry's id, as raw RGBA pixels of square images. Looking the id up
// in the icon theme would probe several hundred paths, and decoding PNGs would
// load Qt's image-format plugins, at every start; desktops find the installed
// icon through the desktop file.
QIcon ProgramIcon()
{
    QIcon icon;
    const QDir pictures(QStringLiteral(":/program-icon"));
    for (const QString& name : pictures.entryList(QDir::Files)) {
        QFile file(pictures.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray pixels = file.readAll();
        const int side = static_cast<int>(std::lround(std::sqrt(pixels.size() / 4.0)));
        if (side <= 0 || qsizetype{side} * side * 4 != pixels.size()) continue;
        const QImage image(reinterpret_cast<const uchar*>(pixels.constData()), side, side, side * 4,
                           QImage::Format_RGBA8888);
        icon.addPixmap(QPixmap::fromImage(image));  // copies the pixels
    }
    return icon;
}

QString ToQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Button captions define no access keys: '&' stands for itself.
QString WithoutAccessKeys(std::u16string_view caption)
{
    return ToQString(caption).replace(QLatin1Char('&'), QLatin1String("&&"));
}

// A fixed-size border: nothing moves the controls, so a larger window would
// only strand them.
constexpr Qt::WindowFlags FormWindowFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// A top-level window that tells the window system when the user closes it.
class FormWindow final : public QWidget {
public:
    explicit FormWindow(std::function<bool(const QWidget*)> onUserClose)
        : QWidget(nullptr, FormWindowFlags), onUserClose_(std::move(onUserClose))
    {
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (onUserClose_(this)) {
            event->accept();
        } else {
            event->ignore();
        }
    }

private:
    std::function<bool(const QWidget*)> onUserClose_;
};

// The form window as assistive technology sees it: a frame whose children
// are the controls shown, so that hidden ones leave the tree. Its
// description carries the page's text (see SetLabelText), which screen
// readers speak after the title when the window appears.
class FormAccessible final : public QAccessibleWidget {
public:
    explicit FormAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return static_cast<int>(Shown().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const std::vector<QWidget*> shown = Shown();
        if (index < 0 || static_cast<std::size_t>(index) >= shown.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(shown[static_cast<std::size_t>(index)]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (child == nullptr) return -1;
        const std::vector<QWidget*> shown = Shown();
        const auto found = std::find(shown.begin(), shown.end(), child->object());
        return found == shown.end() ? -1 : static_cast<int>(found - shown.begin());
    }

private:
    std::vector<QWidget*> Shown() const
    {
        std::vector<QWidget*> shown;
        for (QObject* object : widget()->children()) {
            auto* control = qobject_cast<QWidget*>(object);
            if (control != nullptr && !control->isWindow() && !control->isHidden()) {
                shown.push_back(control);
            }
        }
        return shown;
    }
};

QAccessibleInterface* FormAccessibleFactory(const QString&, QObject* object)
{
    auto* window = dynamic_cast<FormWindow*>(object);
    return window == nullptr ? nullptr : new FormAccessible(window);
}

// The keyboard of a dialog: Enter presses the focused button as Space does
// (Qt's buttons take Enter only when they are default buttons, which the
// design's is not), once per key press.
class CommandButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!event->isAutoRepeat()) click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

// The arrow keys move the choice through the group, in design order and
// round, skipping hidden options; Qt's own buttons would only move the
// focus while nothing is chosen.
class OptionButton final : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int step = ArrowStep(*event);
        if (step == 0 || group() == nullptr) {
            QRadioButton::keyPressEvent(event);
            return;
        }
        const QList<QAbstractButton*> members = group()->buttons();
        const auto count = members.size();
        const auto self = members.indexOf(this);
        for (qsizetype n = 1; self >= 0 && n < count; ++n) {
            QAbstractButton* next = members[((self + step * n) % count + count) % count];
            if (next->isVisibleTo(window()) && next->isEnabled()) {
                next->setFocus(Qt::TabFocusReason);
                next->setChecked(true);
                break;
            }
        }
    }

private:
    static int ArrowStep(const QKeyEvent& event)
    {
        if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return 0;
        switch (event.key()) {
        case Qt::Key_Down:
        case Qt::Key_Right:
            return 1;
        case Qt::Key_Up:
        case Qt::Key_Left:
            return -1;
        default:
            return 0;
        }
    }
};

// Qt ends a start-up it cannot complete (no display, no platform plugin)
// with qFatal, which aborts with a core dump; end cleanly instead.
QtMessageHandler previousHandler = nullptr;

void EndOnFatalStartUpMessage(QtMsgType type, const QMessageLogContext& context,
                              const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "quiz: cannot open a window: %s\n", qUtf8Printable(message));
        std::_Exit(NoDisplayExitStatus);
    }
    previousHandler(type, context, message);
}

// Appends into one string: GCC 12 at -O3 reports a false -Wrestrict inside
// char_traits::copy for a chain of temporaries joined with operator+.
std::string NameOf(const Form& form, ControlId control)
{
    const auto& controls = form.Design().Controls;
    std::string name(form.Design().Name);
    name += '.';
    if (control < controls.size()) {
        name += controls[control].Name;
    } else {
        name += '#';
        name += std::to_string(control);
    }
    return name;
}

}  // namespace

// Sees every event of the application before its receiver does.
class QtWindowSystem::InputGate final : public QObject {
public:
    explicit InputGate(QtWindowSystem& owner) : owner_(owner)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputGate() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        return owner_.OnEvent(receiver, event);
    }

private:
    QtWindowSystem& owner_;
};

QtWindowSystem::QtWindowSystem()
{
    static char programName[] = "quiz";
    argv_[0] = programName;
    argv_[1] = nullptr;
    if (QApplication::instance() == nullptr) {
        previousHandler = qInstallMessageHandler(EndOnFatalStartUpMessage);
        ownApplication_ = std::make_unique<QApplication>(argc_, argv_);
        qInstallMessageHandler(previousHandler);
    }
    // Only the user's close ends the program, never a page turn's unload.
    QApplication::setQuitOnLastWindowClosed(false);
    // Lets the desktop match the window to its menu entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUIZ_APP_ID));
    QApplication::setWindowIcon(ProgramIcon());
    // The last factory installed is asked first: ahead of Qt's own, which
    // every new QApplication installs again.
    QAccessible::removeFactory(FormAccessibleFactory);
    QAccessible::installFactory(FormAccessibleFactory);
    gate_ = std::make_unique<InputGate>(*this);
    if (X11Desktop::Available()) {
        x11_ = std::make_unique<X11Desktop>([this](quintptr window) { OnViewable(window); },
                                            [this](quintptr window) { OnUnmapped(window); });
    }
    rules_.SetLimits(CurrentMultiClickLimits());

    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    translator_ = std::make_unique<QTranslator>();
    if (translator_->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator_.get());
    }
}

QtWindowSystem::~QtWindowSystem()
{
    gate_.reset();
    x11_.reset();
    QAccessible::removeFactory(FormAccessibleFactory);
    for (auto& [form, window] : loaded_) {
        delete window.Window.data();
    }
    loaded_.clear();
    for (UnloadedWindow& unloaded : unloaded_) {
        delete unloaded.Window.data();
    }
    unloaded_.clear();
    for (UnloadedWindow& doomed : doomed_) {
        delete doomed.Window.data();
    }
    doomed_.clear();
    QApplication::removeTranslator(translator_.get());
    if (ownApplication_) {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The event boundary: a run-time error is reported once, and after it no
// event reaches the program any more.
template <class Event>
void QtWindowSystem::Dispatch(Event&& event) noexcept
{
    if (ended_) {
        return;
    }
    if (const auto report = CatchRunTimeError(event)) {
        Report(*report);
    }
}

void QtWindowSystem::Report(std::u16string_view message)
{
    ended_ = true;
    auto* box = new QMessageBox(QMessageBox::Critical, ToQString(RunTimeErrorTitle),
                                ToQString(message), QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box, &QDialog::finished, [] { QApplication::exit(RunTimeErrorExitStatus); });
    box->show();
}

int QtWindowSystem::Run(Form& startup)
{
    ended_ = false;
    Dispatch([&] { Show(startup); });
    // A start-up form that unloaded itself in its load leaves no window: the
    // run is over as after the last close (exit() does nothing before exec()).
    if (!ended_ && loaded_.empty()) {
        // No event loop is to come that would delete the retired window.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return 0;
    }
    return QApplication::exec();
}

namespace {

QWidget* CreateControl(const ControlDesign& design, QWidget* window)
{
    switch (design.Kind) {
    case ControlKind::Label: {
        auto* label = new QLabel(window);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setText(ToQString(design.Caption));
        return label;
    }
    case ControlKind::OptionButton:
        return new OptionButton(WithoutAccessKeys(design.Caption), window);
    case ControlKind::CommandButton: {
        auto* button = new CommandButton(WithoutAccessKeys(design.Caption), window);
        button->setAutoDefault(false);
        button->setDefault(false);
        return button;
    }
    }
    throw RunTimeError("未知的控件类型");
}

}  // namespace

// Window and controls from the design, then the load event; the caller
// displays the window.
void QtWindowSystem::Load(Form& form)
{
    const WindowDesign& design = form.Design();
    auto* window = new FormWindow(
        [this, &form](const QWidget* closing) { return OnUserClose(form, closing); });
    window->setObjectName(
        QString::fromUtf8(design.Name.data(), static_cast<qsizetype>(design.Name.size())));
    window->setWindowTitle(ToQString(design.Title));
    window->setGeometry(Px(design.ClientLeft), Px(design.ClientTop), Px(design.ClientWidth),
                        Px(design.ClientHeight));
    window->setFixedSize(window->size());

    LoadedWindow& loaded = loaded_[&form];
    loaded.Window = window;
    auto* options = new QButtonGroup(window);
    options->setExclusive(true);
    for (ControlId id = 0; id < design.Controls.size(); ++id) {
        const ControlDesign& control = design.Controls[id];
        QWidget* widget = CreateControl(control, window);
        widget->setObjectName(
            QString::fromUtf8(control.Name.data(), static_cast<qsizetype>(control.Name.size())));
        widget->setGeometry(Px(control.Left), Px(control.Top), Px(control.Width),
                            Px(control.Height));
        if (auto* option = qobject_cast<QRadioButton*>(widget)) {
            options->addButton(option);
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // A click that reaches an unloaded window's button in any way
            // (an accessibility action, a queued event) is not the form's.
            QObject::connect(button, &QPushButton::clicked, window, [this, &form, id, window] {
                if (WindowOf(form) != window) return;
                const BusyWindow busy(busy_, window);
                Dispatch([&] { form.OnClick(id); });
            });
        }
        loaded.Controls.emplace_back(widget);
    }

    const std::vector<ControlId> tabOrder = TabOrder(design);
    for (std::size_t i = 1; i < tabOrder.size(); ++i) {
        QWidget::setTabOrder(loaded.Controls[tabOrder[i - 1]], loaded.Controls[tabOrder[i]]);
    }
    // A label names the control that follows it in tab order, as in a
    // dialog: screen readers then read it with the options.
    for (std::size_t i = 0; i + 1 < tabOrder.size(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(loaded.Controls[tabOrder[i]].data())) {
            label->setBuddy(loaded.Controls[tabOrder[i + 1]]);
        }
    }
    for (ControlId id = 0; id < design.Controls.size(); ++id) {
        if (design.Controls[id].Kind == ControlKind::Label) {
            SetLabelText(*loaded.Controls[id], design.Controls[id].Caption);
        }
    }

    form.OnLoad();
    if (WindowOf(form) != window) return;  // the load unloaded it: nothing is left to set up

    // A label names no control the page has hidden.
    for (const QPointer<QWidget>& control : loaded.Controls) {
        auto* label = qobject_cast<QLabel*>(control.data());
        if (label != nullptr && label->buddy() != nullptr && label->buddy()->isHidden()) {
            label->setBuddy(nullptr);
        }
    }

    // The first focus is there before the window is active, so that keys
    // typed at the old page during the turn find their control.
    for (const ControlId id : tabOrder) {
        QWidget* control = loaded.Controls[id];
        if (control->focusPolicy() != Qt::NoFocus && !control->isHidden()) {
            control->setFocus(Qt::TabFocusReason);
            break;
        }
    }
}

void QtWindowSystem::Show(Form& form)
{
    QWidget* window = WindowOf(form);
    if (window != nullptr) {
        window->raise();
        window->show();
        window->activateWindow();
        return;
    }
    // A new window comes up on top with the focus by the window manager's
    // own rule; where that fails, TakeOver takes it once it is up.
    // Asking before that would make Qt ask once the window is mapped, which
    // may come after the user has turned on to a page further.
    Load(form);
    window = WindowOf(form);
    if (window == nullptr) {
        // Unloaded by its own load: nothing to display, and with no window
        // left the run ends as after the last close.
        if (loaded_.empty() && !ended_) {
            RetireAbandoned();  // the window pressed, when it unloaded itself
            QApplication::exit(0);
        }
        return;
    }
    if (x11_) {
        window->winId();  // the native window, to watch before it is mapped
        x11_->Watch(*window->windowHandle());
        x11_->OfferNoResize(*window->windowHandle());
    }
    window->show();
    if (QWindow* handle = window->windowHandle(); handle != nullptr && handle->isExposed()) {
        OnWindowUp(handle);
    }
}

void QtWindowSystem::Unload(Form& form)
{
    const auto found = loaded_.find(&form);
    if (found == loaded_.end()) {
        return;
    }
    const QPointer<QWidget> window = found->second.Window;
    const bool up = found->second.Up;
    loaded_.erase(found);
    if (!window) {
        return;
    }
    rules_.SetLimits(CurrentMultiClickLimits());
    rules_.OnTurn();
    SweepDoomed();
    if (!up && x11_ && !x11_->HasWindowManager()) {
        // Never up yet mapped (with no window manager the server maps it at
        // once): with the page the user sees still there, it goes now, so
        // that the next one makes no third window.
        Dispose(*window, &form, false);
        return;
    }
    // Cut off from the form now; off the screen once the next window is up.
    // The window manager must not hand it the focus any more either, as it
    // would on a late request of its own (Qt asks once the window is mapped).
    unloaded_.push_back({window, &form, up});
    if (QWindow* handle = window->windowHandle()) {
        handle->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        // Before the next page is mapped: the window manager names that one
        // as it manages it. Also where this one is not up yet (the user
        // turned on at once): it may be managed already.
        if (x11_) x11_->StepAside(*handle);
    }
    // A window that no new one follows goes when the event loop is back.
    QTimer::singleShot(0, gate_.get(), [this] { RetireAbandoned(); });
}

// A window of `form` is up: the form's current one, or one unloaded before
// it came up (the user turned on at once). The windows unloaded before it
// leave the screen. Where one of them still holds the keyboard focus, the
// focus goes to the window now up first (on X11 the program hands it over
// itself, as the focused client may, and asks the window manager for the
// activation with the user's latest time, so that no focus-stealing rule
// keeps it on the old page): unmapping the focused window first would let
// the focus fall back to the desktop, and keys with it.
void QtWindowSystem::TakeOver(const Form* form, QWindow& up, std::size_t before, bool current)
{
    const QWidget* focused = nullptr;
    for (std::size_t i = 0; i < before && i < unloaded_.size() && focused == nullptr; ++i) {
        const UnloadedWindow& unloaded = unloaded_[i];
        if (unloaded.Of != form || !unloaded.Window) continue;
        if (HoldsTheFocus(*unloaded.Window)) focused = unloaded.Window.data();
    }
    if (focused != nullptr) {
        if (x11_) x11_->HandFocus(up, latestInputTime_, focused->windowHandle());
        if (current) up.requestActivate();
    }
    Retire(form, before);
}

// Hides the windows unloaded for `form`, of the first `before` unloaded
// ones, and deletes them once control is back in the event loop: the click
// that unloaded one may still be running on its button, and on Wayland the
// toolkit may still be dispatching events to its surface (deleting it
// there and then aborted the program).
void QtWindowSystem::Retire(const Form* form, std::size_t before)
{
    SweepDoomed();
    std::vector<UnloadedWindow> keep;
    for (std::size_t i = 0; i < unloaded_.size(); ++i) {
        UnloadedWindow& unloaded = unloaded_[i];
        if (unloaded.Of != form || i >= before) {
            keep.push_back(unloaded);
        } else if (QWidget* window = unloaded.Window.data()) {
            Dispose(*window, unloaded.Of, unloaded.Up);
        }
    }
    unloaded_ = std::move(keep);
}

// Hides an unloaded window, to delete it once control is back in the event
// loop. On X11 a mapped one waits for the server's UnmapNotify: whatever the
// server sent it before (a key typed while it still held the focus) is read
// ahead of that and goes on to the new page, where Qt would drop it for a
// window already deleted.
void QtWindowSystem::Dispose(QWidget& window, const Form* of, bool up)
{
    const QWindow* handle = window.windowHandle();
    const quintptr mapped =
        x11_ && handle != nullptr && x11_->IsMapped(*handle) ? handle->winId() : 0;
    window.hide();
    doomed_.push_back({&window, of, up, mapped});
    if (mapped == 0) window.deleteLater();
}

void QtWindowSystem::OnUnmapped(quintptr native)
{
    for (UnloadedWindow& doomed : doomed_) {
        if (doomed.Window && doomed.AwaitsUnmap == native) {
            doomed.AwaitsUnmap = 0;
            doomed.Window->deleteLater();
        }
    }
}

// On X11 the server says: Qt learns of a focus change only once it has
// read the event, and by then the window manager may have focused the
// newest page.
bool QtWindowSystem::HoldsTheFocus(const QWidget& window) const
{
    const QWindow* handle = window.windowHandle();
    if (x11_) return handle != nullptr && x11_->HasFocus(*handle);
    return &window == QApplication::activeWindow() ||
           (handle != nullptr && handle == QGuiApplication::focusWindow());
}

bool QtWindowSystem::IsBusy(const QWidget* window) const
{
    return std::find(busy_.begin(), busy_.end(), window) != busy_.end();
}

// Forgets the hidden windows whose deferred delete has run.
void QtWindowSystem::SweepDoomed()
{
    std::vector<UnloadedWindow> waiting;
    for (const UnloadedWindow& doomed : doomed_) {
        if (doomed.Window) waiting.push_back(doomed);  // its deferred delete is to come
    }
    doomed_ = std::move(waiting);
}

void QtWindowSystem::RetireAbandoned()
{
    std::vector<const Form*> abandoned;
    for (const UnloadedWindow& unloaded : unloaded_) {
        if (WindowOf(*unloaded.Of) == nullptr) abandoned.push_back(unloaded.Of);
    }
    for (const Form* form : abandoned) Retire(form, unloaded_.size());
}

MultiClickLimits QtWindowSystem::CurrentMultiClickLimits()
{
    // Qt counts a click into a double click strictly within its interval.
    const QStyleHints& hints = *QGuiApplication::styleHints();
    return {
        .IntervalMs = static_cast<std::uint32_t>(std::max(1, hints.mouseDoubleClickInterval()) - 1),
        .Distance = static_cast<double>(hints.mouseDoubleClickDistance()),
        .TouchDistance = static_cast<double>(hints.touchDoubleTapDistance())};
}

namespace {

PointerEvent ToPointerEvent(const QMouseEvent& mouse)
{
    PointerKind kind = PointerKind::Mouse;
    if (const QPointingDevice* device = mouse.pointingDevice()) {
        switch (device->type()) {
        case QInputDevice::DeviceType::TouchScreen:
        case QInputDevice::DeviceType::TouchPad:
            kind = PointerKind::Touch;
            break;
        case QInputDevice::DeviceType::Stylus:
        case QInputDevice::DeviceType::Airbrush:
            kind = PointerKind::Pen;
            break;
        default:
            break;
        }
    }
    const QPointF at = mouse.globalPosition();
    return {.TimeMs = static_cast<std::uint32_t>(mouse.timestamp()),
            .X = at.x(),
            .Y = at.y(),
            .Button = static_cast<int>(mouse.button()),
            .Kind = kind};
}

bool SamePointerEvent(const PointerEvent& a, const PointerEvent& b)
{
    return a.TimeMs == b.TimeMs && a.X == b.X && a.Y == b.Y && a.Button == b.Button &&
           a.Kind == b.Kind;
}

// The X server's mask of a left, middle or right button in an event's state.
constexpr quint32 ButtonMask(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 0x100;
    case Qt::MiddleButton:
        return 0x200;
    case Qt::RightButton:
        return 0x400;
    default:
        return 0;
    }
}

constexpr quint32 XButtonMasks =
    ButtonMask(Qt::LeftButton) | ButtonMask(Qt::MiddleButton) | ButtonMask(Qt::RightButton);

// How long a key waits at most for the press it came behind (a manager's
// grab that never gives the press on, or a press on another program).
constexpr int HeldKeyLimitMs = 250;

InputKind KindOf(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return InputKind::Key;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return InputKind::PointerPress;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TabletRelease:
        return InputKind::PointerRelease;
    case QEvent::MouseMove:
    case QEvent::TouchUpdate:
    case QEvent::TabletMove:
        return InputKind::PointerMotion;
    case QEvent::Wheel:
        return InputKind::Wheel;
    default:
        return InputKind::Other;
    }
}

}  // namespace

// Every event passes here first; true means it is eaten.
bool QtWindowSystem::OnEvent(QObject* receiver, QEvent* event)
{
    if (event->type() == QEvent::Expose) {
        return OnExposed(receiver, event);
    }
    if (event->type() == QEvent::FocusIn && receiver->isWidgetType()) {
        // Qt drops the focus marker whenever the focus arrives other than by
        // Tab, the first focus of a window among them; the form keeps it.
        static_cast<QWidget*>(receiver)->window()->setAttribute(Qt::WA_KeyboardFocusChange);
        return false;
    }
    if (!event->isInputEvent() || !receiver->isWidgetType()) {
        return false;
    }
    const InputKind kind = KindOf(*event);
    if (kind == InputKind::Key && HeldBehindAPress(receiver, *event)) return true;
    if (kind == InputKind::Key || kind == InputKind::PointerPress ||
        kind == InputKind::PointerRelease) {
        // The user's latest event time, which the X server stamped.
        const auto stamp = static_cast<quint32>(static_cast<QInputEvent*>(event)->timestamp());
        if (stamp != 0) latestInputTime_ = stamp;
    }
    const bool pressed = OnTurnRules(event);
    const QWidget* window = static_cast<QWidget*>(receiver)->window();
    for (const UnloadedWindow& unloaded : unloaded_) {
        if (unloaded.Window == window) return OnUnloadedWindowInput(unloaded, event);
    }
    // Hidden on its way out: a key still typed at it goes on as to any
    // unloaded window; nothing else of it is anyone's any more.
    for (const UnloadedWindow& doomed : doomed_) {
        if (doomed.Window == window) return OnUnloadedWindowInput(doomed, event);
    }
    return !pressed;
}

// Feeds a press, release or key to the rules of the turn, wherever it
// landed: a click of a multi-click that comes down on a window just
// unloaded belongs to the chain as much as one on the new page. False when
// the rules drop it. A mouse event that a widget passes on to its parent
// reaches here again, as does the double click Qt sends after the press
// that made it: each counts once.
bool QtWindowSystem::OnTurnRules(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const bool press = event->type() != QEvent::MouseButtonRelease;
        const PointerEvent pointer = ToPointerEvent(*static_cast<QMouseEvent*>(event));
        if (!lastRuled_ || lastRuled_->Press != press ||
            !SamePointerEvent(lastRuled_->Event, pointer)) {
            const InputVerdict verdict =
                press ? rules_.OnPress(pointer) : rules_.OnRelease(pointer);
            lastRuled_ = RuledPointer{pointer, press, verdict == InputVerdict::Deliver};
            const quint32 mask = ButtonMask(static_cast<QMouseEvent*>(event)->button());
            if (press) {
                buttonsSeen_ |= mask;
            } else {
                buttonsSeen_ &= ~mask;
                if ((heldBehind_ & mask) != 0) {
                    // Once this release, and the turn it may make, are handled.
                    QTimer::singleShot(0, gate_.get(), [this] { ReplayHeldKeys(); });
                }
            }
        }
        return lastRuled_->Delivered;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        rules_.OnKey();
        return true;
    default:
        return true;
    }
}

// On X11 a window manager holds a press with its button grab until it has
// handled it, while keys go straight to the focused window: a key typed
// right after a click can reach the program before the click does. The key
// tells, as the server stamps its state with the buttons down: one that no
// press seen has brought down is a press still on its way. The key waits for
// that press's release (the click, and the turn it makes, come first), or
// for a key without it, or at most HeldKeyLimitMs.
bool QtWindowSystem::HeldBehindAPress(QObject* receiver, const QEvent& key)
{
    if (!x11_ || replayingKeys_) return false;
    const quint32 unseen =
        static_cast<const QKeyEvent&>(key).nativeModifiers() & XButtonMasks & ~buttonsSeen_;
    if (unseen == 0) {
        ReplayHeldKeys();  // their press is not coming: they go first
        return false;
    }
    heldBehind_ |= unseen;
    heldKeys_.push_back({receiver, std::unique_ptr<QEvent>(key.clone())});
    if (heldKeys_.size() == 1) {
        QTimer::singleShot(HeldKeyLimitMs, gate_.get(), [this, round = heldRound_] {
            if (round == heldRound_) ReplayHeldKeys();
        });
    }
    return true;
}

// Each held key as it came, to the widget it was meant for: the input rules
// then see it after the click, and a key meant for a page the click has
// just unloaded goes on to the new page.
void QtWindowSystem::ReplayHeldKeys()
{
    if (heldKeys_.empty()) return;
    ++heldRound_;
    heldBehind_ = 0;
    std::vector<HeldKey> keys = std::exchange(heldKeys_, {});
    replayingKeys_ = true;
    for (HeldKey& key : keys) {
        QObject* receiver = key.Receiver ? key.Receiver.data() : QApplication::focusWidget();
        if (receiver != nullptr) QCoreApplication::sendEvent(receiver, key.Event.get());
    }
    replayingKeys_ = false;
}

// Keys still typed at an unloaded window go on to the form's new window,
// where the user now is; nothing else of it reaches the program.
bool QtWindowSystem::OnUnloadedWindowInput(const UnloadedWindow& unloaded, QEvent* event)
{
    if (TurnInputRules::ForUnloadedWindow(KindOf(*event)) != InputVerdict::ForwardToPage) {
        return true;
    }
    if (QWidget* next = WindowOf(*unloaded.Of)) {
        QWidget* target = next->focusWidget() != nullptr ? next->focusWidget() : next;
        const std::unique_ptr<QEvent> copy(event->clone());
        const BusyWindow busy(busy_, unloaded.Window.data());
        QCoreApplication::sendEvent(target, copy.get());
    }
    return true;
}

// Wherever Qt reports a form's window exposed (the platforms without an X
// server, and X11 where the window is not covered), it is up: once it has
// drawn its first frame, which it does while it handles the event (on
// Wayland the compositor shows the window from that frame on), the windows
// it replaces may go.
bool QtWindowSystem::OnExposed(QObject* receiver, QEvent* event)
{
    auto* exposed = qobject_cast<QWindow*>(receiver);
    if (exposed == nullptr || exposed == delivering_ || !exposed->isExposed() ||
        !IsFormWindow(*exposed)) {
        return false;
    }
    delivering_ = exposed;
    QCoreApplication::sendEvent(exposed, event);
    delivering_ = nullptr;
    OnWindowUp(exposed);
    return true;
}

bool QtWindowSystem::IsFormWindow(const QWindow& window) const
{
    for (const auto& [form, loaded] : loaded_) {
        if (loaded.Window && loaded.Window->windowHandle() == &window) return true;
    }
    for (const UnloadedWindow& unloaded : unloaded_) {
        if (unloaded.Window && unloaded.Window->windowHandle() == &window) return true;
    }
    return false;
}

// On X11 the page is up as it turns viewable: the window manager may have
// mapped it below the old page, where it gets no Expose until that goes.
void QtWindowSystem::OnViewable(quintptr native)
{
    for (const auto& [form, loaded] : loaded_) {
        QWindow* handle = loaded.Window ? loaded.Window->windowHandle() : nullptr;
        if (handle != nullptr && handle->handle() != nullptr && handle->winId() == native) {
            OnWindowUp(handle);
            return;
        }
    }
}

void QtWindowSystem::OnWindowUp(QWindow* window)
{
    for (auto& [form, loaded] : loaded_) {
        if (loaded.Window && loaded.Window->windowHandle() == window) {
            loaded.Up = true;
            // With no window manager nobody gives the program's first window
            // the focus it would get on any desktop.
            if (!anyUp_ && x11_ && !x11_->HasWindowManager()) {
                x11_->HandFocus(*window, latestInputTime_);
            }
            anyUp_ = true;
            TakeOver(form, *window, unloaded_.size(), true);
            return;
        }
    }
    for (std::size_t i = 0; i < unloaded_.size(); ++i) {
        UnloadedWindow& unloaded = unloaded_[i];
        if (unloaded.Window && unloaded.Window->windowHandle() == window) {
            if (!unloaded.Up) {
                unloaded.Up = true;
                TakeOver(unloaded.Of, *window, i, false);
            }
            return;
        }
    }
}

bool QtWindowSystem::OnUserClose(Form& form, const QWidget* window)
{
    if (ended_) {
        return false;  // the error report is up; it ends the program
    }
    if (WindowOf(form) == window) {
        Unload(form);
    }
    if (loaded_.empty()) {
        QApplication::exit(0);
    }
    return true;
}

QWidget* QtWindowSystem::WindowOf(const Form& form) const
{
    const auto found = loaded_.find(&form);
    return found == loaded_.end() ? nullptr : found->second.Window.data();
}

QWidget& QtWindowSystem::ControlOf(Form& form, ControlId control)
{
    const auto found = loaded_.find(&form);
    if (found == loaded_.end() || !found->second.Window) {
        throw RunTimeError(std::string(form.Design().Name) + " 窗口未加载");
    }
    const auto& controls = found->second.Controls;
    if (control >= controls.size()) {
        throw RunTimeError(NameOf(form, control) + " 控件不存在");
    }
    if (!controls[control]) {
        throw RunTimeError(NameOf(form, control) + " 控件已被销毁");
    }
    return *controls[control];
}

void QtWindowSystem::SetCaption(Form& form, ControlId control, std::u16string_view text)
{
    QWidget& widget = ControlOf(form, control);
    if (qobject_cast<QLabel*>(&widget) != nullptr) {
        SetLabelText(widget, text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
        button->setText(WithoutAccessKeys(text));
    } else {
        throw RunTimeError(NameOf(form, control) + " 没有标题");
    }
}

void QtWindowSystem::SetVisible(Form& form, ControlId control, bool visible)
{
    ControlOf(form, control).setVisible(visible);
}

// The window's accessible description follows the page's text.
void QtWindowSystem::SetLabelText(QWidget& label, std::u16string_view text)
{
    const QString caption = ToQString(text);
    static_cast<QLabel&>(label).setText(caption);
    label.window()->setAccessibleDescription(caption);
}

std::int16_t QtWindowSystem::OptionValue(Form& form, ControlId control)
{
    auto* option = qobject_cast<QRadioButton*>(&ControlOf(form, control));
    if (option == nullptr) {
        throw RunTimeError(NameOf(form, control) + " 不是选项按钮");
    }
    return option->isChecked() ? OptionSelected : OptionNotSelected;
}

}  // namespace winsys
