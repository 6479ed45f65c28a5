#include "codeset.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>

#include "winsys/utf.h"

namespace winsys::term {

namespace {

bool IsUtf8Name(std::string name)
{
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name == "UTF-8" || name == "UTF8";
}

// The bytes of the UTF-8 sequence that starts with `lead`; a stray byte
// counts as one.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

struct OutputCodeset::Converter {
    explicit Converter(iconv_t handle) : Handle(handle) {}
    ~Converter() { iconv_close(Handle); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t Handle;
};

std::optional<OutputCodeset> OutputCodeset::Named(const std::string& name)
{
    if (IsUtf8Name(name)) return OutputCodeset();
    // "//" in a name asks iconv for other behaviour (//IGNORE, //TRANSLIT):
    // a codeset is a plain name.
    const iconv_t handle = name.empty() || name.find('/') != std::string::npos
                               ? reinterpret_cast<iconv_t>(-1)
                               : iconv_open(name.c_str(), "UTF-8");
    if (handle == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    OutputCodeset codeset;
    codeset.converter_ = std::make_shared<Converter>(handle);
    return codeset;
}

std::string OutputCodeset::Encode(std::u16string_view text) const
{
    std::string utf8 = ToUtf8(text);
    if (converter_ == nullptr) return utf8;
    const iconv_t handle = converter_->Handle;
    iconv(handle, nullptr, nullptr, nullptr, nullptr);  // from the initial state

    // Four bytes a character cover every multibyte set the C library has.
    std::string encoded(utf8.size() * 4 + 16, '\0');
    char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    char* out = encoded.data();
    std::size_t outLeft = encoded.size();
    const auto grow = [&] {
        const std::size_t used = encoded.size() - outLeft;
        encoded.resize(encoded.size() * 2);
        out = encoded.data() + used;
        outLeft = encoded.size() - used;
    };
    while (inLeft > 0) {
        if (iconv(handle, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            grow();
        } else {
            // EILSEQ: a character the set has no code for (EINVAL, a cut
            // sequence, cannot come from ToUtf8).
            if (outLeft == 0) grow();
            *out++ = Replacement;
            --outLeft;
            const std::size_t skipped =
                std::min(inLeft, SequenceLength(static_cast<unsigned char>(*in)));
            in += skipped;
            inLeft -= skipped;
        }
    }
    // Back to the initial state, for a set that has shift states.
    while (iconv(handle, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1) &&
           errno == E2BIG) {
        grow();
    }
    encoded.resize(encoded.size() - outLeft);
    return encoded;
}

std::string EnvironmentCodeset()
{
    const char* locale = std::setlocale(LC_CTYPE, "");
    if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) {
        return {};
    }
    const char* codeset = nl_langinfo(CODESET);
    return codeset == nullptr ? std::string() : std::string(codeset);
}

}  // namespace winsys::term
