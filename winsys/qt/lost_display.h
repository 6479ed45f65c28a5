#pragma once

#include <QString>
#include <optional>
#include <string>

namespace winsys {

// When the X server or the Wayland compositor goes away under the window,
// Qt says so in an English warning and ends the program. The user reads the
// program's own report instead, and the program ends with
// RunTimeErrorExitStatus.

// The report for one of Qt's messages, where it is the one of a lost
// display; nothing for any other message.
std::optional<std::u16string> LostDisplayReport(const QString& message);

// Puts the report in front of whatever message handler is installed now;
// every other message goes on to that one.
void ReportLostDisplay();

}  // namespace winsys
