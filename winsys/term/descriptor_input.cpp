#include "descriptor_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "winsys/run_time_error.h"

namespace winsys::term {

namespace {

// The cause in the user's language where it is one a user meets; the
// system's own words otherwise.
std::string CauseOf(int error)
{
    switch (error) {
    case EBADF: return "未打开，或不可读";
    case EISDIR: return "是一个目录";
    case EIO: return "输入/输出错误";
    case ECONNRESET: return "连接被对方重置";
    default: return std::strerror(error);
    }
}

[[noreturn]] void ThrowReadError(int error)
{
    throw RunTimeError("无法读取标准输入：" + CauseOf(error));
}

// Blocks until a non-blocking descriptor has something to read (or an error
// the next read() reports).
void AwaitInput(int descriptor)
{
    pollfd wanted{descriptor, POLLIN, 0};
    while (poll(&wanted, 1, -1) < 0) {
        if (errno != EINTR) ThrowReadError(errno);
    }
}

}  // namespace

DescriptorInput::int_type DescriptorInput::underflow()
{
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
        const ssize_t n = read(descriptor_, buffer_.data(), buffer_.size());
        if (n > 0) {
            setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
            return traits_type::to_int_type(buffer_[0]);
        }
        if (n == 0) return traits_type::eof();
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            AwaitInput(descriptor_);
            continue;
        }
        ThrowReadError(errno);
    }
}

}  // namespace winsys::term
