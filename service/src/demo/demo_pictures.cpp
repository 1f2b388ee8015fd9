/*
 * Draws a PNG in memory with gd and returns its bytes. The steps paint over one another in order:
 * a vertical shade, a grid of tiles, a dark band across the top, then the text that has to stay
 * readable on that band. One generator, seeded from the arguments, decides the tile highlights and
 * then the cover's level, so an extra draw before the level changes it too.
 */
#include "demo/demo_pictures.h"

#include <gd.h>
#include <gdfontg.h>
#include <gdfontl.h>

#include <functional>
#include <memory>
#include <random>
#include <stdexcept>

namespace wb::demo {

std::string accountPicture(const std::string& gameName, const std::string& number, int variant, std::uint64_t seed) {
    const bool cover = variant == 0;
    const int width = cover ? 360 : 640, height = cover ? 640 : 360;
    std::unique_ptr<gdImage, void (*)(gdImagePtr)> image(gdImageCreateTrueColor(width, height), gdImageDestroy);
    if (!image) throw std::runtime_error("cannot make a picture");
    auto* im = image.get();
    // The game gives the hue, the account and variant the details, so the pictures of one account differ.
    std::mt19937 random(static_cast<std::uint32_t>(std::hash<std::string>{}(number) ^ seed ^ (variant * 2654435761u)));
    auto hue = static_cast<int>(std::hash<std::string>{}(gameName) % 6);
    static const int palette[6][3] = {{200, 60, 60}, {50, 110, 200}, {40, 150, 110}, {150, 80, 190}, {210, 140, 40}, {60, 60, 80}};
    const auto* base = palette[hue];
    for (int y = 0; y < height; ++y) {
        // Brightness in percent, from 40 at the top to just under 100 at the bottom: on a cover,
        // row 320 of 640 gives 70, so a base value of 200 becomes 140.
        int shade = 40 + 60 * y / height;
        int colour = gdTrueColor(base[0] * shade / 100, base[1] * shade / 100, base[2] * shade / 100);
        gdImageLine(im, 0, y, width - 1, y, colour);
    }
    int panel = gdTrueColorAlpha(255, 255, 255, 90);
    int light = gdTrueColor(245, 245, 245);
    int accent = gdTrueColor(255, 210, 80);
    // Tiles like an inventory grid, a few of them highlighted.
    const int tile = cover ? 60 : 56, top = cover ? 200 : 90;
    // Whole tiles are drawn while they fit: 5 rows of 4 on a cover, 3 rows of 9 on the other
    // pictures.
    for (int row = 0; top + (row + 1) * (tile + 10) < height - 30; ++row)
        for (int col = 0; 20 + (col + 1) * (tile + 10) < width; ++col) {
            int x = 20 + col * (tile + 10), y = top + row * (tile + 10);
            gdImageFilledRectangle(im, x, y, x + tile, y + tile, random() % 5 == 0 ? accent : panel);
        }
    gdImageFilledRectangle(im, 0, 0, width - 1, cover ? 150 : 60, gdTrueColorAlpha(0, 0, 0, 60));
    gdImageString(im, gdFontGetGiant(), 20, 18, reinterpret_cast<unsigned char*>(const_cast<char*>(number.c_str())), light);
    std::string caption = cover ? "COVER" : "SCREEN " + std::to_string(variant);
    gdImageString(im, gdFontGetLarge(), 20, 40, reinterpret_cast<unsigned char*>(caption.data()), accent);
    if (cover) {
        std::string level = "LV " + std::to_string(30 + random() % 70);
        gdImageString(im, gdFontGetGiant(), 20, 100, reinterpret_cast<unsigned char*>(level.data()), light);
    }
    int size = 0;
    void* png = gdImagePngPtrEx(im, &size, 9);
    if (!png) throw std::runtime_error("cannot encode a picture");
    std::string bytes(static_cast<const char*>(png), static_cast<std::size_t>(size));
    // gd allocated this buffer, so gdFree releases it once the string holds a copy.
    gdFree(png);
    return bytes;
}

}  // namespace wb::demo
