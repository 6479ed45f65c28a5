#pragma once

#include <array>
#include <streambuf>

namespace winsys::term {

// Reads a file descriptor as a stream, telling a read error from the end of
// input: read() returning 0 is the end; any error (a closed descriptor, a
// directory, one opened for writing only, a terminal hung up) throws
// RunTimeError naming the cause. A descriptor left non-blocking by whoever
// started the program is waited on, not taken for an error.
class DescriptorInput final : public std::streambuf {
public:
    explicit DescriptorInput(int descriptor) : descriptor_(descriptor) {}

protected:
    int_type underflow() override;

private:
    int descriptor_;
    std::array<char, 64 * 1024> buffer_{};
};

}  // namespace winsys::term
