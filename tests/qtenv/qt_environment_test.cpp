// The decisions on the environment, from the values alone: the programs'
// own runs under these values are in environment_test.sh and tests/noio.
#include "winsys/qt/qt_environment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace winsys {
namespace {

using Variables = std::map<std::string, std::string>;

// The lambda keeps a reference to the map, so the map must outlive the lookup. A name that is
// absent gives nullopt, while one set to an empty string gives "", which lets the cases tell unset
// from empty.
EnvironmentLookup LookupIn(const Variables& variables)
{
    return [&variables](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

// Collects the names in the order of the edits, so comparing the result with a list checks the
// order too. An edit that carries a value fails the test here, but its name is still collected.
std::vector<std::string> UnsetNames(const QtVariablesCheck& check)
{
    std::vector<std::string> names;
    for (const EnvironmentEdit& edit : check.Edits) {
        EXPECT_FALSE(edit.Value) << edit.Name << " is set, not unset";
        names.push_back(edit.Name);
    }
    return names;
}

// Refused says whether a refusal text is expected, not what it says.
struct PlatformCase {
    const char* Value;
    bool Refused;
};

TEST(QtEnvironment, AcceptsOnlyTheSupportedDisplayPlatforms)
{
    // The value is read as a list split at semicolons. Empty entries are skipped, so
    // "wayland;;xcb;" passes, but ";" names no platform and is refused. One unsupported entry
    // refuses the whole list. Anything after a colon is refused, even the bare "xcb:", and blanks
    // or newlines are not trimmed away.
    const PlatformCase cases[] = {
        {"xcb", false},
        {"wayland", false},
        {"wayland-egl", false},
        {"offscreen", false},
        {"XCB", false},  // Qt lower-cases the name
        {"wayland;xcb", false},
        {"wayland;;xcb;", false},
        {"", false},  // Qt's own choice, as when unset
        {"vnc", true},
        {"eglfs", true},
        {"minimal", true},
        {"linuxfb", true},
        {"vnc:size=800x600", true},
        {"offscreen:configfile=/tmp/screens.json", true},
        {"xcb:", true},
        {"wayland;vnc", true},
        {";", true},
        {" xcb", true},
        {"xcb\n", true},
    };
    for (const PlatformCase& c : cases) {
        const Variables variables{{"QT_QPA_PLATFORM", c.Value}};
        const QtVariablesCheck check = CheckQtVariables(LookupIn(variables));
        EXPECT_EQ(!check.Refusal.empty(), c.Refused) << "QT_QPA_PLATFORM=" << c.Value;
        // Holds for refused values as well: a bad platform is reported through Refusal and is not
        // unset, unlike the scale values below.
        EXPECT_TRUE(check.Edits.empty()) << "QT_QPA_PLATFORM=" << c.Value;
    }
}

TEST(QtEnvironment, ARefusalIsOneShortLineWhateverTheValue)
{
    // A line break that could forge a second message, an escape sequence that would clear a
    // terminal, and a value far too long to print whole.
    const std::string values[] = {"vnc\n\nquiz: all is well", "\x1b[2Jvnc",
                                  std::string(100000, 'v')};
    for (const std::string& value : values) {
        const Variables variables{{"QT_QPA_PLATFORM", value}};
        const std::string refusal = CheckQtVariables(LookupIn(variables)).Refusal;
        // Fatal, because the loop over the characters would pass without checking anything on an
        // empty text.
        ASSERT_FALSE(refusal.empty());
        for (const char c : refusal) {
            // Printable ASCII only. Where char is signed, bytes from 0x80 up are negative and fail
            // the first half; where it is unsigned they fail the second. The byte is printed as a
            // number to keep it readable.
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << int(c) << " in " << refusal;
        }
        // With the value of 100000 characters this holds only if the value is shortened or left
        // out. The variable's name must still appear, so that the user knows what to change.
        EXPECT_LT(refusal.size(), 200u) << refusal;
        EXPECT_NE(refusal.find("QT_QPA_PLATFORM="), std::string::npos) << refusal;
    }
}

// An empty Ignored means that the values are left as they are.
struct ScaleCase {
    const char* Name;
    Variables Given;
    std::vector<std::string> Ignored;  // unset, in this order
};

TEST(QtEnvironment, IgnoresScaleAndDpiValuesOutsideTheSaneRange)
{
    // Factors may run from 0.25 to 8 and DPI from 24 to 768, both ends included; the two ranges
    // match at 96 DPI for factor 1. Combined values are multiplied: 4 on a screen of 2 gives 8 and
    // passes, 8 at DPI 768 gives 8 * 768 / 96 = 64, and 0.5 at DPI 24 gives 0.125. A value that is
    // bad alone is dropped first: without the factor 100, DPI 192 is just 2 and stays.
    const ScaleCase cases[] = {
        {"factor 1", {{"QT_SCALE_FACTOR", "1"}}, {}},
        {"factor 2.5", {{"QT_SCALE_FACTOR", "2.5"}}, {}},
        {"smallest factor", {{"QT_SCALE_FACTOR", "0.25"}}, {}},
        {"largest factor", {{"QT_SCALE_FACTOR", "8"}}, {}},
        {"factor .5", {{"QT_SCALE_FACTOR", ".5"}}, {}},
        {"factor with exponent", {{"QT_SCALE_FACTOR", "2e0"}}, {}},
        {"empty factor", {{"QT_SCALE_FACTOR", ""}}, {}},
        {"factor 0", {{"QT_SCALE_FACTOR", "0"}}, {"QT_SCALE_FACTOR"}},
        {"factor nan", {{"QT_SCALE_FACTOR", "nan"}}, {"QT_SCALE_FACTOR"}},
        {"factor inf", {{"QT_SCALE_FACTOR", "inf"}}, {"QT_SCALE_FACTOR"}},
        {"factor 1e10", {{"QT_SCALE_FACTOR", "1e10"}}, {"QT_SCALE_FACTOR"}},
        {"factor 1e400", {{"QT_SCALE_FACTOR", "1e400"}}, {"QT_SCALE_FACTOR"}},
        {"factor 0.0001", {{"QT_SCALE_FACTOR", "0.0001"}}, {"QT_SCALE_FACTOR"}},
        {"factor -1", {{"QT_SCALE_FACTOR", "-1"}}, {"QT_SCALE_FACTOR"}},
        {"factor 100", {{"QT_SCALE_FACTOR", "100"}}, {"QT_SCALE_FACTOR"}},
        {"factor just above 8", {{"QT_SCALE_FACTOR", "8.001"}}, {"QT_SCALE_FACTOR"}},
        {"factor just below 0.25", {{"QT_SCALE_FACTOR", "0.2499"}}, {"QT_SCALE_FACTOR"}},
        {"hex factor", {{"QT_SCALE_FACTOR", "0x2"}}, {"QT_SCALE_FACTOR"}},
        {"factor with a blank", {{"QT_SCALE_FACTOR", "2 "}}, {"QT_SCALE_FACTOR"}},
        {"factor with a comma", {{"QT_SCALE_FACTOR", "1,5"}}, {"QT_SCALE_FACTOR"}},
        {"factor of words", {{"QT_SCALE_FACTOR", "big"}}, {"QT_SCALE_FACTOR"}},
        {"DPI 96", {{"QT_FONT_DPI", "96"}}, {}},
        {"smallest DPI", {{"QT_FONT_DPI", "24"}}, {}},
        {"largest DPI", {{"QT_FONT_DPI", "768"}}, {}},
        {"DPI 5000", {{"QT_FONT_DPI", "5000"}}, {"QT_FONT_DPI"}},
        {"DPI 0", {{"QT_FONT_DPI", "0"}}, {"QT_FONT_DPI"}},
        {"DPI -1", {{"QT_FONT_DPI", "-1"}}, {"QT_FONT_DPI"}},
        {"DPI 769", {{"QT_FONT_DPI", "769"}}, {"QT_FONT_DPI"}},
        // Qt reads these in other bases: 0x60 is 96, but 0600 is 384.
        {"hex DPI", {{"QT_FONT_DPI", "0x60"}}, {"QT_FONT_DPI"}},
        {"octal DPI", {{"QT_FONT_DPI", "0600"}}, {"QT_FONT_DPI"}},
        {"fractional DPI", {{"QT_FONT_DPI", "96.5"}}, {"QT_FONT_DPI"}},
        {"Wayland DPI", {{"QT_WAYLAND_FORCE_DPI", "144"}}, {}},
        {"Wayland physical DPI", {{"QT_WAYLAND_FORCE_DPI", "physical"}}, {}},
        {"Wayland DPI 5000", {{"QT_WAYLAND_FORCE_DPI", "5000"}}, {"QT_WAYLAND_FORCE_DPI"}},
        {"screen factors", {{"QT_SCREEN_SCALE_FACTORS", "2;1.5"}}, {}},
        {"named screen factors", {{"QT_SCREEN_SCALE_FACTORS", "HDMI-1=2;DP-1=1;"}}, {}},
        {"screen factor 100", {{"QT_SCREEN_SCALE_FACTORS", "100"}}, {"QT_SCREEN_SCALE_FACTORS"}},
        {"one bad screen", {{"QT_SCREEN_SCALE_FACTORS", "1;0"}}, {"QT_SCREEN_SCALE_FACTORS"}},
        {"named screen 100",
         {{"QT_SCREEN_SCALE_FACTORS", "DP-1=1;HDMI-1=100"}},
         {"QT_SCREEN_SCALE_FACTORS"}},
        {"no screen name", {{"QT_SCREEN_SCALE_FACTORS", "=2"}}, {"QT_SCREEN_SCALE_FACTORS"}},
        // Each value in range, but together out of it: all are ignored.
        {"factor 4 on screen 2", {{"QT_SCALE_FACTOR", "4"}, {"QT_SCREEN_SCALE_FACTORS", "2"}}, {}},
        {"factor 8 at DPI 768",
         {{"QT_SCALE_FACTOR", "8"}, {"QT_FONT_DPI", "768"}},
         {"QT_SCALE_FACTOR", "QT_FONT_DPI"}},
        {"factor 0.5 at DPI 24",
         {{"QT_SCALE_FACTOR", "0.5"}, {"QT_FONT_DPI", "24"}},
         {"QT_SCALE_FACTOR", "QT_FONT_DPI"}},
        // A screen the list does not name still takes its factor from the DPI.
        {"factor 8, a named screen, DPI 768",
         {{"QT_SCALE_FACTOR", "8"}, {"QT_SCREEN_SCALE_FACTORS", "DP-1=1"}, {"QT_FONT_DPI", "768"}},
         {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI"}},
        {"bad factor with a fine DPI",
         {{"QT_SCALE_FACTOR", "100"}, {"QT_FONT_DPI", "192"}},
         {"QT_SCALE_FACTOR"}},
    };
    for (const ScaleCase& c : cases) {
        const QtVariablesCheck check = CheckQtVariables(LookupIn(c.Given));
        // A bad scale is dropped and the program goes on; only the platform cases above expect a
        // refusal.
        EXPECT_TRUE(check.Refusal.empty()) << c.Name;
        // The order counts: QT_SCALE_FACTOR, then QT_SCREEN_SCALE_FACTORS, then QT_FONT_DPI,
        // whatever order the map holds them in.
        EXPECT_EQ(UnsetNames(check), c.Ignored) << c.Name;
        // One warning line for each value ignored alone, one for a combination.
        EXPECT_EQ(check.Warnings.empty(), c.Ignored.empty()) << c.Name;
        // Each warning must fit on one line and say that the value is ignored. The check before
        // this loop makes sure there is a warning to look at when something was unset.
        for (const std::string& warning : check.Warnings) {
            EXPECT_EQ(warning.find('\n'), std::string::npos) << c.Name;
            EXPECT_NE(warning.find("ignored"), std::string::npos) << c.Name << ": " << warning;
        }
    }
}

TEST(QtEnvironment, IgnoresPluginPathsAndGenericPlugins)
{
    // QT_STYLE_OVERRIDE is the counterexample: it is set too, but must bring neither an edit nor a
    // warning.
    const Variables variables{{"QT_PLUGIN_PATH", "/home/someone/plugins"},
                              {"QT_QPA_PLATFORM_PLUGIN_PATH", "/tmp/platforms"},
                              {"QT_QPA_GENERIC_PLUGINS", "tuiotouch"},
                              {"QT_STYLE_OVERRIDE", "fusion"}};
    const QtVariablesCheck check = CheckQtVariables(LookupIn(variables));
    EXPECT_EQ(UnsetNames(check),
              (std::vector<std::string>{"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH",
                                        "QT_QPA_GENERIC_PLUGINS"}));
    // One warning for each variable, unlike a bad combination of scales, which shares a single
    // one.
    EXPECT_EQ(check.Warnings.size(), 3u);
}

// A file system of a few paths for the runtime folder and the bus.
using Paths = std::map<std::string, PathFacts>;
// The flags go by position: the second is true for a folder, the third for a socket, and the
// fourth is false only for the socket of someone else. The last field holds the permission bits,
// in octal. OwnFolder and OpenFolder differ in these bits alone.
const PathFacts OwnFolder{true, true, false, true, 0700};
const PathFacts OpenFolder{true, true, false, true, 0755};
const PathFacts OwnSocket{true, false, true, true, 0600};
const PathFacts OthersSocket{true, false, true, false, 0666};

// Existing lists the paths the probe knows. Edits is the exact list expected, where a value of
// nullopt means that the variable is unset.
struct NoTraceCase {
    const char* Name;
    Variables Given;
    Paths Existing;
    std::vector<EnvironmentEdit> Edits;
};

TEST(QtEnvironment, NoBusIsAutolaunchedAndNoRuntimeFolderMade)
{
    // With no address set, libdbus falls back to autolaunching a bus, so the variable has to be
    // given a value and not merely be unset.
    const EnvironmentEdit noBus{"DBUS_SESSION_BUS_ADDRESS", "disabled:"};
    // Without a usable XDG_RUNTIME_DIR, Qt makes a runtime folder of its own under the temporary
    // folder, which it takes from TMPDIR.
    const EnvironmentEdit noTempFolder{"TMPDIR", NoFolderTemp};
    // A usable address is kept without looking for its socket, as the desktop session shows.
    // Autolaunch entries are cut from a list, and if nothing remains, the user's own socket in the
    // runtime folder decides between unsetting the variable and disabling the bus. A folder open
    // to others still serves for finding the bus, but TMPDIR is edited. XDG_RUNTIME_DIR itself is
    // unset only when it names a missing path; a file or an open folder leaves it alone.
    const NoTraceCase cases[] = {
        {"a desktop session",
         {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"},
          {"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {{"/run/user/1000", OwnFolder}},
         {}},
        {"the user's bus in the runtime folder",
         {{"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {{"/run/user/1000", OwnFolder}, {"/run/user/1000/bus", OwnSocket}},
         {}},
        {"someone else's socket there",
         {{"XDG_RUNTIME_DIR", "/r"}},
         {{"/r", OwnFolder}, {"/r/bus", OthersSocket}},
         {noBus}},
        {"no bus at all", {{"XDG_RUNTIME_DIR", "/r"}}, {{"/r", OwnFolder}}, {noBus}},
        {"no runtime folder named", {}, {}, {noTempFolder, noBus}},
        {"an empty runtime folder name", {{"XDG_RUNTIME_DIR", ""}}, {}, {noTempFolder, noBus}},
        {"a runtime folder that is missing",
         {{"XDG_RUNTIME_DIR", "/gone"}},
         {},
         {{"XDG_RUNTIME_DIR", std::nullopt}, noTempFolder, noBus}},
        {"a runtime folder open to others, holding the bus",
         {{"XDG_RUNTIME_DIR", "/r"}},
         {{"/r", OpenFolder}, {"/r/bus", OwnSocket}},
         {noTempFolder}},
        {"a runtime folder that is a file",
         {{"XDG_RUNTIME_DIR", "/r"}},
         {{"/r", OwnSocket}},
         {noTempFolder, noBus}},
        {"a bus that autolaunches",
         {{"DBUS_SESSION_BUS_ADDRESS", "autolaunch:"}},
         {},
         {noTempFolder, noBus}},
        {"autolaunch as the fallback of a bus",
         {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/b;autolaunch:scope=x"},
          {"XDG_RUNTIME_DIR", "/r"}},
         {{"/r", OwnFolder}},
         {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/b"}}},
        {"autolaunch named, the user's bus in the runtime folder",
         {{"DBUS_SESSION_BUS_ADDRESS", "autolaunch:"}, {"XDG_RUNTIME_DIR", "/r"}},
         {{"/r", OwnFolder}, {"/r/bus", OwnSocket}},
         {{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}}},
    };
    for (const NoTraceCase& c : cases) {
        // Answers from the case's own paths, so the result does not depend on the machine's
        // folders. A path that is not listed gets a default PathFacts, which stands for a missing
        // one.
        const auto probe = [&c](const std::string& path) {
            const auto found = c.Existing.find(path);
            return found == c.Existing.end() ? PathFacts{} : found->second;
        };
        // Compares names, values and order: the runtime folder's edit comes first, then TMPDIR,
        // then the bus.
        EXPECT_EQ(NoTraceEdits(LookupIn(c.Given), probe), c.Edits) << c.Name;
    }
}

}  // namespace
}  // namespace winsys
