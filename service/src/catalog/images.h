// Icon and cover images as they arrive: data URLs in the game body. The bytes are checked by what they are, not
// by what the URL claims: the file signature gives the type, the header gives the pixel size (PNG IHDR, the
// JPEG frame header, the WebP VP8/VP8L/VP8X header), and nothing is ever decoded beyond the header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace wb::catalog {

enum class ImageType { Png, Jpeg, Webp };

struct ImageInfo {
    ImageType type;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

std::string_view mediaTypeOf(ImageType type);

// The type and pixel size from the first bytes; nothing when the bytes are no PNG, JPEG or WebP with a
// readable, non-empty size.
std::optional<ImageInfo> inspectImage(std::string_view bytes);

// What one image field accepts, and what the user is told when a picked image breaks it.
struct ImageRule {
    std::set<ImageType> types;
    std::size_t maxBytes = 0;
    std::uint32_t maxSide = 0;  // 0: no pixel limit
    std::string wrongType;      // not a data URL of an accepted type
    std::string tooLarge;       // more bytes than maxBytes
    std::string tooManyPixels;  // width or height above maxSide
};

// Icons: PNG or JPEG, at most 2 MiB and 4096 × 4096 pixels. Covers: PNG, JPEG or WebP, at most 5 MiB.
const ImageRule& iconRule();
const ImageRule& coverRule();

struct AcceptedImage {
    ImageInfo info;
    std::string bytes;
};

// A data URL ("data:image/png;base64,…") checked against the rule: the image, or the rule's message.
std::variant<AcceptedImage, std::string> acceptDataUrl(std::string_view url, const ImageRule& rule);

// Standard base64 with padding, as data URLs carry it.
std::optional<std::string> base64Decode(std::string_view text);
std::string base64Encode(std::string_view bytes);

}  // namespace wb::catalog
