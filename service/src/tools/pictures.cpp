/*
 * Reads uploaded pictures in stages: decodeDataUrl yields bytes, pictureType recognises the format
 * by its signature, pictureSize reads the dimensions without decoding, and fitPicture decodes,
 * scales and encodes again through libgd. The size readers walk the raw header themselves and
 * check bounds before they read. Apart from libgd's error handler, nothing is kept between calls.
 */
#include "tools/pictures.h"

#include <gd.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <memory>

namespace wb::tools {

namespace {

// The cast stops a signed char from turning 0xFF into a huge number. These three readers do not
// check bounds; their callers must.
unsigned byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }
unsigned be16(std::string_view s, std::size_t i) { return byteAt(s, i) << 8 | byteAt(s, i + 1); }
unsigned long be32(std::string_view s, std::size_t i) {
    return static_cast<unsigned long>(be16(s, i)) << 16 | be16(s, i + 2);
}

std::optional<PictureSize> pngSize(std::string_view b) {
    // Signature, then the IHDR chunk: length, "IHDR", width, height.
    if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
    auto w = be32(b, 16), h = be32(b, 20);
    // The PNG format limits both sides to 2^31 - 1, which also makes the conversion to int exact.
    if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) return std::nullopt;
    return PictureSize{static_cast<int>(w), static_cast<int>(h)};
}

bool isStartOfFrame(unsigned marker) {
    // C4, C8 and CC lie in the range but do not start a frame: Huffman tables, a reserved code and
    // arithmetic coding settings.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Hops from segment to segment until a frame header gives the size. It skips two bytes unseen,
// relying on pictureSize to have matched the JPEG signature.
std::optional<PictureSize> jpegSize(std::string_view b) {
    std::size_t i = 2;  // after SOI
    while (i + 1 < b.size()) {
        if (byteAt(b, i) != 0xFF) return std::nullopt;
        auto marker = byteAt(b, i + 1);
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        i += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;           // image data before any frame
        if (i + 2 > b.size()) return std::nullopt;
        auto length = be16(b, i);
        // The length counts its own two bytes, so a value below 2 is malformed and would stop the
        // walk from reaching the next marker.
        if (length < 2 || i + length > b.size()) return std::nullopt;
        if (isStartOfFrame(marker)) {
            // Seven bytes cover length (2), precision (1), height (2) and width (2); height comes
            // before width.
            if (length < 7) return std::nullopt;
            int h = static_cast<int>(be16(b, i + 3)), w = static_cast<int>(be16(b, i + 5));
            if (w == 0 || h == 0) return std::nullopt;
            return PictureSize{w, h};
        }
        i += length;
    }
    return std::nullopt;
}

struct ImageFree {
    void operator()(gdImagePtr p) const { gdImageDestroy(p); }
};
using Image = std::unique_ptr<gdImage, ImageFree>;

// libgd reports decoding trouble on standard error by default; a bad upload is an ordinary refusal here.
void quiet(int, const char*, va_list) {}

}  // namespace

std::optional<DataUrl> decodeDataUrl(std::string_view url) {
    if (url.substr(0, 5) != "data:") return std::nullopt;
    auto comma = url.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto head = url.substr(5, comma - 5);
    constexpr std::string_view kBase64 = ";base64";
    if (head.size() < kBase64.size() || head.substr(head.size() - kBase64.size()) != kBase64) return std::nullopt;
    std::string type(head.substr(0, head.size() - kBase64.size()));
    // "image/png;name=a.png" becomes "image/png". A missing type is not refused and comes back as
    // an empty string.
    if (auto semi = type.find(';'); semi != std::string::npos) type.resize(semi);  // parameters such as name=
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    auto payload = url.substr(comma + 1);
    // Room for the full groups plus one partial group: 10 characters give 2 * 3 + 3 = 9 bytes,
    // more than they can decode to.
    std::string bytes(payload.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Because end is passed, libsodium accepts trailing characters it cannot decode and merely
    // reports where it stopped; comparing end with the payload's end refuses them. This variant
    // uses the standard alphabet and requires padding.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), payload.data(), payload.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != payload.data() + payload.size())
        return std::nullopt;
    bytes.resize(length);
    return DataUrl{std::move(type), std::move(bytes)};
}

std::string pictureType(std::string_view b) {
    if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return "image/png";
    if (b.size() >= 3 && byteAt(b, 0) == 0xFF && byteAt(b, 1) == 0xD8 && byteAt(b, 2) == 0xFF) return "image/jpeg";
    return "";
}

std::optional<PictureSize> pictureSize(std::string_view b) {
    auto type = pictureType(b);
    if (type == "image/png") return pngSize(b);
    if (type == "image/jpeg") return jpegSize(b);
    return std::nullopt;
}

std::optional<Picture> fitPicture(std::string_view bytes, int maxSide) {
    auto type = pictureType(bytes);
    // libgd takes the size as an int, so larger inputs are refused before the cast.
    if (type.empty() || bytes.size() > 0x7fffffff) return std::nullopt;
    // The handler is global to the process, so other libgd calls fall silent as well.
    gdSetErrorMethod(quiet);
    auto* data = const_cast<char*>(bytes.data());  // libgd only reads it
    auto size = static_cast<int>(bytes.size());
    Image source(type == "image/png" ? gdImageCreateFromPngPtr(size, data) : gdImageCreateFromJpegPtr(size, data));
    if (!source) return std::nullopt;
    int w = gdImageSX(source.get()), h = gdImageSY(source.get());
    int longest = std::max(w, h);
    int tw = w, th = h;
    // 3000 x 2000 with maxSide 512 gives 512 and (2000 * 512 + 1500) / 3000 = 341. A 4000 x 1
    // picture would get height 0 without the lower bound. The products are formed in long long
    // because they can exceed an int.
    if (longest > maxSide) {
        // Rounded, and never below one pixel for very long, thin pictures.
        tw = std::max(1, static_cast<int>((static_cast<long long>(w) * maxSide + longest / 2) / longest));
        th = std::max(1, static_cast<int>((static_cast<long long>(h) * maxSide + longest / 2) / longest));
    }
    Image target(gdImageCreateTrueColor(tw, th));
    if (!target) return std::nullopt;
    bool png = type == "image/png";
    if (png) {
        // Keep transparency: copy alpha as it is instead of blending onto black.
        gdImageAlphaBlending(target.get(), 0);
        gdImageSaveAlpha(target.get(), 1);
        // A new true-colour image starts as opaque black, so it is cleared to transparent.
        // Blending is already off, otherwise this fill would leave the black as it is.
        gdImageFilledRectangle(target.get(), 0, 0, tw - 1, th - 1, gdTrueColorAlpha(0, 0, 0, gdAlphaTransparent));
    }
    gdImageCopyResampled(target.get(), source.get(), 0, 0, 0, 0, tw, th, w, h);
    int outSize = 0;
    void* out = png ? gdImagePngPtr(target.get(), &outSize) : gdImageJpegPtr(target.get(), &outSize, 90);
    if (!out) return std::nullopt;
    // Copies the encoded bytes, since the buffer belongs to libgd and is released on the next
    // line.
    Picture p{type, std::string(static_cast<const char*>(out), static_cast<std::size_t>(outSize)), tw, th};
    gdFree(out);
    return p;
}

}  // namespace wb::tools
