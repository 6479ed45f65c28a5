// The quiz on Linux runs over Qt.
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "lost_display.h"
#include "qt_environment.h"
#include "qt_window_system.h"

namespace winsys {

namespace {

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// With no runtime folder fit for use, Qt warns that it cannot make one in
// NoFolderTemp; the program needs none, so the warning says nothing useful.
QtMessageHandler qtHandler = nullptr;

void DropRuntimeFolderWarnings(QtMsgType type, const QMessageLogContext& context,
                               const QString& message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg) &&
        message.startsWith(QLatin1String("QStandardPaths: ")) &&
        message.contains(QLatin1String(NoFolderTemp))) {
        return;
    }
    qtHandler(type, context, message);
}

}  // namespace

std::unique_ptr<WindowSystem> CreateWindowSystem()
{
    const QtVariablesCheck check = CheckQtVariables(ProcessVariable);
    if (!check.Refusal.empty()) {
        std::fprintf(stderr, "quiz: %s\n", check.Refusal.c_str());
        std::exit(NoDisplayExitStatus);
    }
    for (const std::string& warning : check.Warnings) {
        std::fprintf(stderr, "quiz: %s\n", warning.c_str());
    }
    ApplyEdits(check.Edits);
    const std::vector<EnvironmentEdit> noTrace = NoTraceEdits(ProcessVariable, ProbePath);
    ApplyEdits(noTrace);
    if (std::find(noTrace.begin(), noTrace.end(), EnvironmentEdit{"TMPDIR", NoFolderTemp}) !=
        noTrace.end()) {
        qtHandler = qInstallMessageHandler(DropRuntimeFolderWarnings);
    }

    // Without a display Qt would abort with a core dump; say why instead.
    if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") && !IsSet("QT_QPA_PLATFORM")) {
        std::fputs(
            "quiz: no display to open the window on (neither DISPLAY nor "
            "WAYLAND_DISPLAY is set)\n",
            stderr);
        std::exit(NoDisplayExitStatus);
    }
    auto windowSystem = std::make_unique<QtWindowSystem>();
    // Once the display is open: losing it from now on is a run-time error.
    ReportLostDisplay();
    // The display's own scale (its Xft.dpi, say) is known only now, before any
    // window: a window at 50 times its size would take gigabytes.
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (!IsSaneScale(screen->devicePixelRatio())) {
            const std::string refusal = ScreenScaleRefusal(screen->devicePixelRatio());
            windowSystem.reset();
            std::fprintf(stderr, "quiz: %s\n", refusal.c_str());
            std::exit(NoDisplayExitStatus);
        }
    }
    return windowSystem;
}

}  // namespace winsys
