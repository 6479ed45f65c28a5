#include "qt_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace winsys {

namespace {

// The display platforms the program is built and tested for. Qt lower-cases
// the names it is given.
constexpr std::string_view SupportedPlatforms[] = {"xcb", "wayland", "wayland-egl", "offscreen"};

// A scale outside this range makes no readable window, and far outside it Qt
// hangs or allocates without bound.
constexpr double MinScale = 0.25;
constexpr double MaxScale = 8;
// Qt 6 turns a logical DPI into a scale factor of DPI / 96.
constexpr int BaseDpi = 96;
constexpr int MinDpi = 24;   // MinScale * BaseDpi
constexpr int MaxDpi = 768;  // MaxScale * BaseDpi

// An address with no transport: libdbus and GDBus fail it at once, without
// a system call, where their default would autolaunch a bus.
constexpr const char* NoBusAddress = "disabled:";

// A value as it may be shown on one line: printable ASCII, the rest escaped,
// cut short when long.
std::string Shown(std::string_view value)
{
    constexpr std::size_t Longest = 40;
    std::string shown;
    for (std::size_t i = 0; i < value.size() && i < Longest; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c < 0x7f) {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    if (value.size() > Longest) shown += "...";
    return shown;
}

std::string Assignment(const char* name, std::string_view value)
{
    return std::string(name) + "=" + Shown(value);
}

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t Digits(std::string_view text, std::size_t from)
{
    std::size_t end = from;
    while (end < text.size() && IsDigit(text[end])) ++end;
    return end - from;
}

// A plain decimal number, such as 2, 1.5, .5 or 1e1: no sign, blank, hex,
// infinity or NaN, so that Qt's own parse can only agree.
std::optional<double> Decimal(std::string_view text)
{
    std::size_t at = Digits(text, 0);
    std::size_t mantissaDigits = at;
    if (at < text.size() && text[at] == '.') {
        const std::size_t fraction = Digits(text, at + 1);
        mantissaDigits += fraction;
        at += 1 + fraction;
    }
    if (mantissaDigits == 0) return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        const std::size_t exponent = Digits(text, at);
        if (exponent == 0) return std::nullopt;
        at += exponent;
    }
    if (at != text.size()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> ScaleFactor(std::string_view text)
{
    const auto value = Decimal(text);
    if (!value || !IsSaneScale(*value)) return std::nullopt;
    return value;
}

// Qt reads a DPI as a C integer of any base ("0x1388" is 5000): only plain
// decimal digits without a leading zero mean the same to both.
std::optional<int> Dpi(std::string_view text)
{
    if (text.empty() || text.size() > 4 || text[0] == '0' || Digits(text, 0) != text.size()) {
        return std::nullopt;
    }
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < MinDpi || value > MaxDpi) return std::nullopt;
    return value;
}

struct ScaleRange {
    double Min = 1;
    double Max = 1;
};

// QT_SCREEN_SCALE_FACTORS: "2;1.5" by screen order, or "HDMI-1=2;DP-1=1".
std::optional<ScaleRange> ScreenFactors(std::string_view text)
{
    std::optional<ScaleRange> range;
    for (const std::string_view entry : Split(text, ';')) {
        if (entry.empty()) continue;
        const auto equals = entry.rfind('=');
        const auto factor =
            ScaleFactor(equals == std::string_view::npos ? entry : entry.substr(equals + 1));
        if (!factor || equals == 0) return std::nullopt;
        if (!range) range = ScaleRange{*factor, *factor};
        range->Min = std::min(range->Min, *factor);
        range->Max = std::max(range->Max, *factor);
    }
    return range ? range : ScaleRange{};
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

// Every entry of the list must name a supported platform, without the
// arguments Qt would hand it after ':' (the offscreen platform, for one,
// reads a configuration file named there).
bool IsSupportedPlatformList(std::string_view value)
{
    bool any = false;
    for (const std::string_view entry : Split(value, ';')) {
        if (entry.empty()) continue;
        any = true;
        if (std::find(std::begin(SupportedPlatforms), std::end(SupportedPlatforms), Lower(entry)) ==
            std::end(SupportedPlatforms)) {
            return false;
        }
    }
    return any;
}

std::string SupportedPlatformNames()
{
    std::string names;
    for (const std::string_view name : SupportedPlatforms) {
        if (!names.empty()) names += ", ";
        names += name;
    }
    return names;
}

// Outside input that would change which code is loaded, or add input
// devices and listeners (the TUIO plug-in listens on UDP port 3333).
struct PluginVariable {
    const char* Name;
    const char* Why;
};
constexpr PluginVariable PluginVariables[] = {
    {"QT_PLUGIN_PATH", "the program loads only the plug-ins installed with Qt"},
    {"QT_QPA_PLATFORM_PLUGIN_PATH", "the program loads only the plug-ins installed with Qt"},
    {"QT_QPA_GENERIC_PLUGINS", "the program takes its input from the display alone"},
};

void Ignore(QtVariablesCheck& check, const char* name, const std::string& value, const char* why)
{
    check.Warnings.push_back(Assignment(name, value) + " ignored: " + why);
    check.Edits.push_back({name, std::nullopt});
}

void CheckScale(const EnvironmentLookup& lookup, QtVariablesCheck& check)
{
    constexpr const char* ScaleWhy = "a scale factor must be a number from 0.25 to 8";
    constexpr const char* DpiWhy = "a DPI must be a whole number from 24 to 768";

    std::vector<std::pair<const char*, std::string>> kept;  // valid, set
    ScaleRange global;
    std::optional<ScaleRange> screens;
    std::optional<double> fontDpi;
    std::optional<double> waylandDpi;

    if (const auto value = lookup("QT_SCALE_FACTOR"); value && !value->empty()) {
        if (const auto factor = ScaleFactor(*value)) {
            global = {*factor, *factor};
            kept.emplace_back("QT_SCALE_FACTOR", *value);
        } else {
            Ignore(check, "QT_SCALE_FACTOR", *value, ScaleWhy);
        }
    }
    if (const auto value = lookup("QT_SCREEN_SCALE_FACTORS"); value && !value->empty()) {
        if ((screens = ScreenFactors(*value))) {
            kept.emplace_back("QT_SCREEN_SCALE_FACTORS", *value);
        } else {
            Ignore(check, "QT_SCREEN_SCALE_FACTORS", *value,
                   "each screen's scale factor must be a number from 0.25 to 8");
        }
    }
    if (const auto value = lookup("QT_FONT_DPI"); value && !value->empty()) {
        if (const auto dpi = Dpi(*value)) {
            fontDpi = *dpi;
            kept.emplace_back("QT_FONT_DPI", *value);
        } else {
            Ignore(check, "QT_FONT_DPI", *value, DpiWhy);
        }
    }
    if (const auto value = lookup("QT_WAYLAND_FORCE_DPI"); value && !value->empty()) {
        if (const auto dpi = Dpi(*value)) {
            waylandDpi = *dpi;
            kept.emplace_back("QT_WAYLAND_FORCE_DPI", *value);
        } else if (*value != "physical") {
            Ignore(check, "QT_WAYLAND_FORCE_DPI", *value, DpiWhy);
        }
    }

    // The window is scaled by the global factor times its screen's: the
    // screen's factor given, or else the DPI given over 96 (for a screen the
    // list does not name, too).
    std::optional<ScaleRange> screen = screens;
    for (const auto dpi : {fontDpi, waylandDpi}) {
        if (!dpi) continue;
        const double factor = *dpi / BaseDpi;
        if (!screen) screen = ScaleRange{factor, factor};
        screen->Min = std::min(screen->Min, factor);
        screen->Max = std::max(screen->Max, factor);
    }
    if (!screen) screen = ScaleRange{};
    const double largest = global.Max * screen->Max;
    const double smallest = global.Min * screen->Min;
    if (kept.size() < 2 || (largest <= MaxScale && smallest >= MinScale)) return;

    std::string together;
    for (const auto& [name, value] : kept) {
        if (!together.empty()) together += " with ";
        together += Assignment(name, value);
        check.Edits.push_back({name, std::nullopt});
    }
    char factor[32];
    std::snprintf(factor, sizeof factor, "%g", largest > MaxScale ? largest : smallest);
    check.Warnings.push_back(together + " ignored: together they scale by " + factor +
                             ", outside 0.25 to 8");
}

// A session bus address without its autolaunch entries, which would start
// a bus that outlives the program.
std::string WithoutAutolaunch(std::string_view address)
{
    std::string kept;
    for (const std::string_view entry : Split(address, ';')) {
        if (entry.empty() || entry.substr(0, entry.find(':')) == "autolaunch") continue;
        if (!kept.empty()) kept += ';';
        kept += entry;
    }
    return kept;
}

}  // namespace

bool IsSaneScale(double factor) { return factor >= MinScale && factor <= MaxScale; }

std::string ScreenScaleRefusal(double factor)
{
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", factor);
    return std::string("cannot open a window: the screen scales by ") + shown +
           ", outside 0.25 to 8 (QT_ENABLE_HIGHDPI_SCALING=0 turns the scaling off)";
}

QtVariablesCheck CheckQtVariables(const EnvironmentLookup& lookup)
{
    QtVariablesCheck check;
    if (const auto platform = lookup("QT_QPA_PLATFORM");
        platform && !platform->empty() && !IsSupportedPlatformList(*platform)) {
        // Worded as Qt's own failures to start are reported.
        check.Refusal = "cannot open a window: " + Assignment("QT_QPA_PLATFORM", *platform) +
                        " is not a display platform of this program (" + SupportedPlatformNames() +
                        ")";
        return check;
    }
    CheckScale(lookup, check);
    for (const auto& [name, why] : PluginVariables) {
        if (const auto value = lookup(name); value && !value->empty()) {
            Ignore(check, name, *value, why);
        }
    }
    return check;
}

std::vector<EnvironmentEdit> NoTraceEdits(const EnvironmentLookup& lookup, const PathProbe& probe)
{
    std::vector<EnvironmentEdit> edits;

    // Qt uses $XDG_RUNTIME_DIR when it is a folder of the user's alone (0700),
    // makes it when it is missing, and otherwise makes runtime-<user> in the
    // temporary folder; it only looks there for a file of Flatpak's.
    const std::string runtime = lookup("XDG_RUNTIME_DIR").value_or("");
    const PathFacts runtimeFacts = runtime.empty() ? PathFacts{} : probe(runtime);
    const bool runtimeFit =
        runtimeFacts.IsDirectory && runtimeFacts.OwnedByUser && runtimeFacts.Permissions == 0700;
    if (!runtimeFit) {
        if (!runtime.empty() && !runtimeFacts.Exists) {
            edits.push_back({"XDG_RUNTIME_DIR", std::nullopt});
        }
        edits.push_back({"TMPDIR", NoFolderTemp});
    }

    // libdbus and GDBus take the bus named, else $XDG_RUNTIME_DIR/bus when it
    // is the user's socket, else autolaunch one.
    const std::string address = lookup("DBUS_SESSION_BUS_ADDRESS").value_or("");
    const std::string named = WithoutAutolaunch(address);
    if (!named.empty()) {
        if (named != address) edits.push_back({"DBUS_SESSION_BUS_ADDRESS", named});
        return edits;
    }
    const PathFacts userBus = runtime.empty() ? PathFacts{} : probe(runtime + "/bus");
    if (userBus.IsSocket && userBus.OwnedByUser) {
        if (!address.empty()) edits.push_back({"DBUS_SESSION_BUS_ADDRESS", std::nullopt});
    } else {
        edits.push_back({"DBUS_SESSION_BUS_ADDRESS", NoBusAddress});
    }
    return edits;
}

std::optional<std::string> ProcessVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

PathFacts ProbePath(const std::string& path)
{
    struct stat facts {};
    if (stat(path.c_str(), &facts) != 0) return {};
    return {true, S_ISDIR(facts.st_mode), S_ISSOCK(facts.st_mode), facts.st_uid == geteuid(),
            static_cast<unsigned>(facts.st_mode & 0777)};
}

void ApplyEdits(const std::vector<EnvironmentEdit>& edits)
{
    for (const EnvironmentEdit& edit : edits) {
        if (edit.Value) {
            setenv(edit.Name.c_str(), edit.Value->c_str(), 1);
        } else {
            unsetenv(edit.Name.c_str());
        }
    }
}

}  // namespace winsys
