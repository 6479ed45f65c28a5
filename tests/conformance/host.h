#pragma once

// A conformance host: one back end under Form1, played by commands on
// standard input, one a line, each answered by one line on standard output
// (tests/conformance/drivers.py speaks the other side):
//
//   show                   -> {"title":..,"label":..,"options":[{"caption":..,
//                              "visible":..,"selected":..}x3],"button":{..},
//                              "focus":..,"windows":N}
//   click NAME             -> ok      a pointer click on the control
//   clicks NAME N MS       -> ok      N clicks at one place, MS apart
//   key KEY                -> ok      Tab BackTab Up Down Left Right Space Return
//   turn-then-key KEY      -> ok      a click on Command1, the key at the old window
//   turn-then-click NAME   -> ok      a click on Command1, then one on the old window
//   close                  -> ended   the close box
//
// A command the back end cannot play answers "unsupported"; when the run has
// ended (closed, or a run-time error reported) the answer is
// ended {"status":N,"reports":[...]}, and every command after it gets the same.
#include <array>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "winsys/utf.h"

namespace conformance {

struct Shown {
    struct Control {
        std::u16string Caption;
        bool Visible = false;
        bool Selected = false;
    };
    std::u16string Title;
    Control Label;
    std::array<Control, 3> Options;
    Control Button;
    std::string Focus;  // the focused control's design name, or empty
    int Windows = 0;    // the program's windows that exist
};

inline std::string Quoted(std::u16string_view text)
{
    std::string out = "\"";
    for (const char c : winsys::ToUtf8(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

inline std::string Json(const Shown::Control& control)
{
    return "{\"caption\":" + Quoted(control.Caption) +
           ",\"visible\":" + (control.Visible ? "true" : "false") +
           ",\"selected\":" + (control.Selected ? "true" : "false") + "}";
}

inline std::string Json(const Shown& shown)
{
    std::string options;
    for (const auto& option : shown.Options) {
        options += (options.empty() ? "" : ",") + Json(option);
    }
    return "{\"title\":" + Quoted(shown.Title) + ",\"label\":" + Json(shown.Label) +
           ",\"options\":[" + options + "],\"button\":" + Json(shown.Button) +
           ",\"focus\":" + Quoted(winsys::FromUtf8(shown.Focus)) +
           ",\"windows\":" + std::to_string(shown.Windows) + "}";
}

inline std::string Ended(int status, const std::vector<std::u16string>& reports)
{
    std::string list;
    for (const auto& report : reports) list += (list.empty() ? "" : ",") + Quoted(report);
    return "ended {\"status\":" + std::to_string(status) + ",\"reports\":[" + list + "]}";
}

struct Command {
    std::string Verb;
    std::vector<std::string> Arguments;
};

inline bool ReadCommand(Command& command)
{
    std::string line;
    if (!std::getline(std::cin, line)) return false;
    std::istringstream words(line);
    command = {};
    words >> command.Verb;
    for (std::string word; words >> word;) command.Arguments.push_back(word);
    return true;
}

inline void Answer(const std::string& line) { std::cout << line << std::endl; }

}  // namespace conformance
