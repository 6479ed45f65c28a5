#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace winsys {

// A window-system operation that failed: a control the toolkit rejected, a
// window it could not create.
class RunTimeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of the report a run-time error gets, in Simplified Chinese: what
// kind of error it is, then the detail it carries.
std::u16string RunTimeErrorMessage(const std::exception& error);

// The same for an exception of no known type.
std::u16string UnknownRunTimeErrorMessage();

// The event boundary every back end puts around the program's handlers:
// runs `handler` and returns the report of the run-time error it raised, if
// any, so that no exception leaves into a toolkit's event loop.
template <class Handler>
std::optional<std::u16string> CatchRunTimeError(Handler&& handler)
{
    try {
        handler();
        return std::nullopt;
    } catch (const std::exception& error) {
        return RunTimeErrorMessage(error);
    } catch (...) {
        return UnknownRunTimeErrorMessage();
    }
}

// Title of the report's message box.
inline constexpr std::u16string_view RunTimeErrorTitle = u"运行时错误";

}  // namespace winsys
