#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The environment is input to the Qt program. Qt reads many variables as it
// starts, and some values would make it load code from elsewhere, listen on
// the network, hang, take memory without bound, or leave processes and files
// behind. These functions decide, before Qt starts, what to refuse and which
// variables to change; ApplyEdits carries the changes out.
namespace winsys {

// A variable's value, or nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

struct EnvironmentEdit {
    std::string Name;
    std::optional<std::string> Value;  // nullopt: unset the variable

    bool operator==(const EnvironmentEdit&) const = default;
};

struct QtVariablesCheck {
    std::string Refusal;                // not empty: do not start; the one line to say
    std::vector<std::string> Warnings;  // one line each; the start goes on
    std::vector<EnvironmentEdit> Edits;
};

// From the values alone: the display platform must be one the program
// supports; scale and DPI values outside a sane range are dropped, as are
// plug-in paths and generic plug-ins.
QtVariablesCheck CheckQtVariables(const EnvironmentLookup& lookup);

// A scale factor from 0.25 to 8: outside it no window is readable, and far
// outside it Qt hangs or takes memory without bound.
bool IsSaneScale(double factor);

// The line that refuses a screen whose scale factor is not sane: one set by
// the display itself (its Xft.dpi, or its size in millimetres under
// QT_USE_PHYSICAL_DPI), or that times the factor the environment asks for.
std::string ScreenScaleRefusal(double factor);

// What a path is, as far as the runtime folder and the session bus go.
struct PathFacts {
    bool Exists = false;
    bool IsDirectory = false;
    bool IsSocket = false;
    bool OwnedByUser = false;  // by the effective user
    unsigned Permissions = 0;  // the rwx bits
};
using PathProbe = std::function<PathFacts(const std::string& path)>;

// Changes that keep Qt and the libraries it loads from starting a session
// bus where none runs (D-Bus autolaunch leaves a daemon running and writes
// under HOME) and from making a runtime folder where none is fit for use;
// a bus that exists, named or at $XDG_RUNTIME_DIR/bus, stays reachable.
std::vector<EnvironmentEdit> NoTraceEdits(const EnvironmentLookup& lookup, const PathProbe& probe);

// The TMPDIR that NoTraceEdits sets where Qt would make a runtime folder in
// the temporary folder: nothing can be made below it.
inline constexpr const char* NoFolderTemp = "/dev/null";

// The process's own environment and file system.
std::optional<std::string> ProcessVariable(const char* name);
PathFacts ProbePath(const std::string& path);
void ApplyEdits(const std::vector<EnvironmentEdit>& edits);

}  // namespace winsys
