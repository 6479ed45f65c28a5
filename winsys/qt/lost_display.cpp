#include "lost_display.h"

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "winsys/run_time_error.h"
#include "winsys/utf.h"
#include "winsys/window_system.h"

namespace winsys {

namespace {

// Qt's own words (Qt 6: the xcb plugin, then the Wayland one), which it
// writes just before it ends the program.
struct LostDisplay {
    QLatin1String QtWords;
    std::u16string_view Lost;
};
constexpr LostDisplay LostDisplays[] = {
    {QLatin1String("The X11 connection broke"), u"与 X11 显示服务器的连接已断开"},
    {QLatin1String("The Wayland connection broke"), u"与 Wayland 合成器的连接已断开"},
    {QLatin1String("The Wayland connection experienced a fatal error"),
     u"与 Wayland 合成器的连接出现致命错误"},
};

QtMessageHandler nextHandler = nullptr;

void EndOnLostDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (const auto report = LostDisplayReport(message)) {
        std::fprintf(stderr, "%s\n", ToUtf8(*report).c_str());
        // At once, as Qt would: the display is gone, and whatever the exit
        // handlers and destructors asked of it would fail.
        std::_Exit(RunTimeErrorExitStatus);
    }
    if (nextHandler != nullptr) nextHandler(type, context, message);
}

}  // namespace

std::optional<std::u16string> LostDisplayReport(const QString& message)
{
    for (const LostDisplay& lost : LostDisplays) {
        if (!message.startsWith(lost.QtWords)) continue;
        std::u16string report(RunTimeErrorTitle);
        report += u"：";
        report += lost.Lost;
        // The cause Qt names after a fatal error ("...: Protocol error").
        const QString cause = message.mid(lost.QtWords.size());
        if (cause.startsWith(QLatin1String(": "))) {
            report += u"\n\n";
            report += cause.mid(2).toStdU16String();
        }
        return report;
    }
    return std::nullopt;
}

void ReportLostDisplay()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    nextHandler = qInstallMessageHandler(EndOnLostDisplay);
}

}  // namespace winsys
