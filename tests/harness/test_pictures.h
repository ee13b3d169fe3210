// The small pictures the tests hand to the demo, each with regions whose
// colours say where a fault went: drawn pixels, mask pixels, near-mask
// pixels, and corners that pin down the offset and extent.
#pragma once

#include "bmp_writer.h"

inline constexpr Rgb kNearPink{255, 3, 255};  // magic pink at 5 bits of green and less

// 40 x 30: 10 x 10 blocks, top row: drawn, mask, near-mask, drawn; middle
// row: drawn, drawn, mask, drawn; corners (0,0) and (39,29) single pixels.
struct RegionPicture {
    static constexpr int kWidth = 40, kHeight = 30;
    static constexpr Rgb kBase{200, 100, 50};
    static constexpr Rgb kGreen{30, 220, 90};
    static constexpr Rgb kBlue{20, 40, 230};
    static constexpr Rgb kTopLeft{0, 0, 0};
    static constexpr Rgb kBottomRight{255, 255, 255};

    static Picture make()
    {
        Picture p(kWidth, kHeight, kBase);
        fill(p, 10, 0, kMagicPink);
        fill(p, 20, 0, kNearPink);
        fill(p, 0, 10, kGreen);
        fill(p, 10, 10, kBlue);
        fill(p, 20, 10, kMagicPink);
        p.at(0, 0) = kTopLeft;
        p.at(kWidth - 1, kHeight - 1) = kBottomRight;
        return p;
    }

    static void fill(Picture &p, int left, int top, Rgb colour)
    {
        for (int y = top; y < top + 10; ++y)
            for (int x = left; x < left + 10; ++x)
                p.at(x, y) = colour;
    }
};

// Every pixel differs from its neighbours and none is magic pink, so a
// shifted, scaled or cropped copy shows at any pixel checked.
inline Picture gradient_picture(int width, int height)
{
    Picture p(width, height, {});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.at(x, y) = {std::uint8_t(x), std::uint8_t(y),
                          std::uint8_t(64 + ((x >> 8) << 5) + ((y >> 8) << 4))};
    return p;
}
