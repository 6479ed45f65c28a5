#pragma once

namespace winsys {

inline constexpr int TwipsPerInch = 1440;

// Twips to pixels at `dpi` dots per inch, rounded to the nearest pixel
// (15 twips a pixel at 96 DPI).
constexpr int TwipsToPixels(int twips, int dpi)
{
    const long long scaled = static_cast<long long>(twips) * dpi;
    const long long half = TwipsPerInch / 2;
    return static_cast<int>(scaled >= 0 ? (scaled + half) / TwipsPerInch
                                        : -((-scaled + half) / TwipsPerInch));
}

}  // namespace winsys
