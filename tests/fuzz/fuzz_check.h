#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

// A fuzzer's verdict: a broken property stops the run at once, with what
// broke, so that libFuzzer keeps the input that broke it.
inline void Require(bool holds, std::string_view what)
{
    if (holds) return;
    std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

}  // namespace fuzz
