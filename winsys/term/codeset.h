#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace winsys::term {

// The character set the terminal shows, into which every text is encoded
// as it is written. A character the set has no code for is written as
// Replacement, so that a line keeps its length in characters.
class OutputCodeset {
public:
    static constexpr char Replacement = '?';

    // UTF-8, the texts' own encoding: nothing to convert.
    OutputCodeset() = default;

    // The set named `name` as the C library knows it (nl_langinfo(CODESET)),
    // UTF-8 for any of the names of UTF-8; nothing where iconv has no
    // converter to it.
    static std::optional<OutputCodeset> Named(const std::string& name);

    std::string Encode(std::u16string_view text) const;
    bool IsUtf8() const { return converter_ == nullptr; }

private:
    struct Converter;
    std::shared_ptr<Converter> converter_;
};

// The codeset of the LC_CTYPE locale the environment chooses, as the C
// library names it; empty for the C and POSIX locales (and for a locale the
// C library does not have), whose terminals the program writes UTF-8 to.
std::string EnvironmentCodeset();

}  // namespace winsys::term
