#include "run_time_error.h"

#include <new>

#include "utf.h"

namespace winsys {

namespace {

// The kind of error in the user's language; the detail stays as raised.
std::u16string_view KindOf(const std::exception& error)
{
    if (dynamic_cast<const std::overflow_error*>(&error) != nullptr) {
        return u"溢出";
    }
    if (dynamic_cast<const RunTimeError*>(&error) != nullptr) {
        return u"窗口操作失败";
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return u"内存不足";
    }
    return u"程序内部错误";
}

}  // namespace

std::u16string RunTimeErrorMessage(const std::exception& error)
{
    std::u16string message = u"运行时错误：";
    message += KindOf(error);
    message += u"\n\n";
    message += FromUtf8(error.what());
    return message;
}

std::u16string UnknownRunTimeErrorMessage() { return u"运行时错误：未知错误"; }

}  // namespace winsys
