#pragma once

#include <string>
#include <string_view>

namespace winsys {

// UTF-16 to UTF-8 and back, for the edges where a toolkit or a stream wants
// bytes. An unpaired surrogate or a malformed byte sequence becomes U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);

}  // namespace winsys
