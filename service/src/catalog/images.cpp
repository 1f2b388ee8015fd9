/*
 * Turns a data URL into checked image bytes or a message for the user. acceptDataUrl splits the
 * URL, bounds the payload, decodes it with libsodium and passes the bytes to inspectImage, which
 * tries the PNG, JPEG and WebP header readers in turn. What they find is then held against an
 * ImageRule, one for icons and one for covers. The readers work on raw offsets, so each tests the
 * length before it reads.
 */
#include "catalog/images.h"

#include <sodium.h>

namespace wb::catalog {

namespace {

// The byte helpers check no bounds; callers do that first. Each byte goes through unsigned char
// because a signed char of 0x80 or more would spread its sign into the upper bits. The bytes 01 02
// give 258 here and 513 in le16.
std::uint32_t be16(std::string_view b, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 8) | static_cast<unsigned char>(b[at + 1]);
}
std::uint32_t be32(std::string_view b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
std::uint32_t le16(std::string_view b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8);
}
std::uint32_t le24(std::string_view b, std::size_t at) {
    return le16(b, at) | (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16);
}
std::uint32_t le32(std::string_view b, std::size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

// A zero side counts as unreadable, so no reader reports an empty image.
std::optional<ImageInfo> sized(ImageType type, std::uint32_t w, std::uint32_t h) {
    if (w == 0 || h == 0) return std::nullopt;
    return ImageInfo{type, w, h};
}

std::optional<ImageInfo> png(std::string_view b) {
    // Signature, then the IHDR chunk must come first: length 13, "IHDR", width, height.
    if (b.size() < 24 || b.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8) || b.substr(12, 4) != "IHDR")
        return std::nullopt;
    // The 8-byte signature, 4-byte chunk length and 4-byte chunk name put the width at 16 and the
    // height at 20, which is why 24 bytes are enough.
    return sized(ImageType::Png, be32(b, 16), be32(b, 20));
}

std::optional<ImageInfo> jpeg(std::string_view b) {
    if (b.size() < 4 || static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8)
        return std::nullopt;
    std::size_t i = 2;
    // Walk the marker segments up to the frame header; only segment lengths are read on the way.
    while (i + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[i]) != 0xFF) return std::nullopt;
        auto marker = static_cast<unsigned char>(b[i + 1]);
        // Any number of 0xFF bytes may pad a marker, so step by one and look again.
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            i += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end or scan before any frame header
        // The length counts its own two bytes, so less than 2 cannot be valid.
        std::uint32_t length = be16(b, i + 2);
        if (length < 2) return std::nullopt;
        // C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding conditions).
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The fields needed are length (2), precision (1), height (2) and width (2), 7 bytes
            // after the 2-byte marker. Height comes before width, hence offset 7 for the width and
            // 5 for the height.
            if (length < 7 || i + 9 > b.size()) return std::nullopt;
            return sized(ImageType::Jpeg, be16(b, i + 7), be16(b, i + 5));
        }
        // A segment at 2 with length 16 puts the next marker at 20.
        i += 2 + length;
    }
    return std::nullopt;
}

std::optional<ImageInfo> webp(std::string_view b) {
    // 30 bytes cover the furthest read of all three chunk kinds, such as the 3-byte height at 27.
    if (b.size() < 30 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WEBP") return std::nullopt;
    auto chunk = b.substr(12, 4);
    if (chunk == "VP8 ") {
        // Key-frame start code, then 14-bit width and height.
        if (b.substr(23, 3) != std::string_view("\x9d\x01\x2a", 3)) return std::nullopt;
        // The top two bits of each field are a scaling hint and are masked off.
        return sized(ImageType::Webp, le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF);
    }
    if (chunk == "VP8L") {
        if (static_cast<unsigned char>(b[20]) != 0x2F) return std::nullopt;
        auto bits = le32(b, 21);
        // Both sides are stored minus one in 14 bits each, width lowest: 639 and 479 mean 640 ×
        // 480.
        return sized(ImageType::Webp, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (chunk == "VP8X") return sized(ImageType::Webp, le24(b, 24) + 1, le24(b, 27) + 1);
    return std::nullopt;
}

}  // namespace

std::string_view mediaTypeOf(ImageType type) {
    switch (type) {
        case ImageType::Png: return "image/png";
        case ImageType::Jpeg: return "image/jpeg";
        case ImageType::Webp: return "image/webp";
    }
    return "application/octet-stream";
}

std::optional<ImageInfo> inspectImage(std::string_view bytes) {
    if (auto i = png(bytes)) return i;
    if (auto i = jpeg(bytes)) return i;
    return webp(bytes);
}

const ImageRule& iconRule() {
    static const ImageRule rule{{ImageType::Png, ImageType::Jpeg}, 2097152, 4096, "请选择2MiB以内的PNG或JPEG图片",
                                "请选择2MiB以内的PNG或JPEG图片", "游戏图标的宽高不能超过4096像素"};
    return rule;
}

const ImageRule& coverRule() {
    // With maxSide 0 the pixel test is skipped, so the last message is not used.
    static const ImageRule rule{{ImageType::Png, ImageType::Jpeg, ImageType::Webp}, 5242880, 0,
                                "请选择PNG、JPEG或WebP图片", "图片超过5MiB，无法上传", ""};
    return rule;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // An upper bound for the decoded size: 8 characters reserve 9 bytes and yield at most 6. The
    // real length is set afterwards.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // No characters are ignored, so spaces and line breaks are refused. Because end is passed,
    // libsodium reports where it stopped instead of failing on leftover text, and the comparison
    // with the end of the text catches that.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

std::string base64Encode(std::string_view bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::variant<AcceptedImage, std::string> acceptDataUrl(std::string_view url, const ImageRule& rule) {
    constexpr std::string_view prefix = "data:";
    auto comma = url.find(',');
    if (url.substr(0, prefix.size()) != prefix || comma == std::string_view::npos) return rule.wrongType;
    auto header = url.substr(prefix.size(), comma - prefix.size());
    constexpr std::string_view base64Mark = ";base64";
    // The media type in front of the mark is not read; the bytes decide the type later.
    if (header.size() < base64Mark.size() || header.substr(header.size() - base64Mark.size()) != base64Mark)
        return rule.wrongType;
    auto payload = url.substr(comma + 1);
    // Refuse an oversized image before decoding it.
    if (payload.size() > (rule.maxBytes + 2) / 3 * 4) return rule.tooLarge;
    auto bytes = base64Decode(payload);
    if (!bytes) return rule.wrongType;
    // Still needed after the length test, which works in groups of four characters: for 2097152
    // bytes it admits 2796204 characters, and those can decode to 2097153 bytes.
    if (bytes->size() > rule.maxBytes) return rule.tooLarge;
    auto info = inspectImage(*bytes);
    if (!info || !rule.types.count(info->type)) return rule.wrongType;
    if (rule.maxSide && (info->width > rule.maxSide || info->height > rule.maxSide)) return rule.tooManyPixels;
    return AcceptedImage{*info, std::move(*bytes)};
}

}  // namespace wb::catalog
