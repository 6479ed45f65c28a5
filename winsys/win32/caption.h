#pragma once

#include <string>
#include <string_view>

namespace winsys::win32 {

// A button caption for Win32, which takes '&' as the mark of an access key:
// doubled, it shows as it is and no access key appears.
inline std::u16string ButtonCaption(std::u16string_view text)
{
    std::u16string caption;
    caption.reserve(text.size());
    for (const char16_t c : text) {
        caption += c;
        if (c == u'&') caption += u'&';
    }
    return caption;
}

}  // namespace winsys::win32
