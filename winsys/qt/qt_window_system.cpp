#include "qt_window_system.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTranslator>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "winsys/run_time_error.h"
#include "winsys/twips.h"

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

// A top-level window that tells the window system when the user closes it.
class FormWindow final : public QWidget {
public:
    explicit FormWindow(std::function<bool(const QWidget*)> onUserClose)
        : onUserClose_(std::move(onUserClose))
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
    for (auto& [form, window] : loaded_) {
        delete window.Window.data();
    }
    loaded_.clear();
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
        return new QRadioButton(WithoutAccessKeys(design.Caption), window);
    case ControlKind::CommandButton: {
        auto* button = new QPushButton(WithoutAccessKeys(design.Caption), window);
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
            QObject::connect(button, &QPushButton::clicked, window,
                             [this, &form, id] { Dispatch([&] { form.OnClick(id); }); });
        }
        loaded.Controls.emplace_back(widget);
    }

    const std::vector<ControlId> tabOrder = TabOrder(design);
    for (std::size_t i = 1; i < tabOrder.size(); ++i) {
        QWidget::setTabOrder(loaded.Controls[tabOrder[i - 1]], loaded.Controls[tabOrder[i]]);
    }

    form.OnLoad();
}

void QtWindowSystem::Show(Form& form)
{
    QWidget* window = WindowOf(form);
    if (window == nullptr) {
        Load(form);
        window = WindowOf(form);
    } else {
        window->raise();  // a new window comes up on top anyway
    }
    window->show();
    window->activateWindow();
}

void QtWindowSystem::Unload(Form& form)
{
    const auto found = loaded_.find(&form);
    if (found == loaded_.end()) {
        return;
    }
    const QPointer<QWidget> window = found->second.Window;
    loaded_.erase(found);
    if (window) {
        // The click that unloads may still be running on this window's
        // button: let the event loop delete it once that click is over.
        window->hide();
        window->deleteLater();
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
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        label->setText(ToQString(text));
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

std::int16_t QtWindowSystem::OptionValue(Form& form, ControlId control)
{
    auto* option = qobject_cast<QRadioButton*>(&ControlOf(form, control));
    if (option == nullptr) {
        throw RunTimeError(NameOf(form, control) + " 不是选项按钮");
    }
    return option->isChecked() ? OptionSelected : OptionNotSelected;
}

}  // namespace winsys
