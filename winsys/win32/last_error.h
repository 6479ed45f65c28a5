#pragma once

#include <string>

#include "windows_api.h"
#include "winsys/run_time_error.h"

namespace winsys::win32 {

// The run-time error for a Win32 call that failed, with the system's error code.
inline RunTimeError LastError(const char* call)
{
    const DWORD code = GetLastError();
    return RunTimeError(std::string(call) + " 调用失败（错误代码 " + std::to_string(code) + "）");
}

}  // namespace winsys::win32
