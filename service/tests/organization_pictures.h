// Pictures for the logo tests, made with the same library the service decodes them with.
#pragma once

#include <gd.h>
#include <sodium.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace wb::test::organization {

// kind: "png", "jpeg" or "gif". The left half is opaque red, the right half fully transparent (PNG) or blue.
inline std::string makePicture(const std::string& kind, int width, int height) {
    gdImagePtr img = gdImageCreateTrueColor(width, height);
    gdImageAlphaBlending(img, 0);
    gdImageSaveAlpha(img, 1);
    gdImageFilledRectangle(img, 0, 0, width / 2 - 1, height - 1, gdTrueColorAlpha(255, 0, 0, 0));
    gdImageFilledRectangle(img, width / 2, 0, width - 1, height - 1,
                           kind == "png" ? gdTrueColorAlpha(0, 0, 0, gdAlphaTransparent) : gdTrueColorAlpha(0, 0, 255, 0));
    int size = 0;
    void* data = kind == "png" ? gdImagePngPtr(img, &size) : kind == "jpeg" ? gdImageJpegPtr(img, &size, 90) : gdImageGifPtr(img, &size);
    std::string out(static_cast<const char*>(data), static_cast<std::size_t>(size));
    gdFree(data);
    gdImageDestroy(img);
    return out;
}

inline std::string dataUrl(const std::string& mediaType, const std::string& bytes) {
    std::string b64(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    b64.resize(b64.size() - 1);
    return "data:" + mediaType + ";base64," + b64;
}

inline std::uint32_t crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The PNG grown to exactly total bytes by a private ancillary chunk before IEND, which readers skip.
inline std::string padPng(const std::string& png, std::size_t total) {
    const std::size_t iend = png.size() - 12;
    const std::size_t overhead = 12;  // length, type, CRC
    if (total < png.size() + overhead) throw std::invalid_argument("too small to pad");
    std::string body = "prVt" + std::string(total - png.size() - overhead, '\0');
    std::string chunk = be32(static_cast<std::uint32_t>(body.size() - 4)) + body + be32(crc32(body));
    return png.substr(0, iend) + chunk + png.substr(iend);
}

// Only the signature and a header claiming the size: what a decompression bomb looks like up front.
inline std::string pngHeaderClaiming(std::uint32_t width, std::uint32_t height) {
    std::string ihdr = "IHDR" + be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + ihdr + be32(crc32(ihdr)) + std::string(64, '\0');
}

struct Decoded {
    int width = 0, height = 0;
    int leftAlpha = -1, rightAlpha = -1;  // gd alpha: 0 opaque, 127 transparent
    int leftRed = -1;
};
inline Decoded decode(const std::string& bytes) {
    auto* data = const_cast<char*>(bytes.data());
    gdImagePtr img = bytes.rfind("\x89PNG", 0) == 0 ? gdImageCreateFromPngPtr(static_cast<int>(bytes.size()), data)
                                                    : gdImageCreateFromJpegPtr(static_cast<int>(bytes.size()), data);
    if (!img) throw std::runtime_error("not a picture");
    Decoded d{gdImageSX(img), gdImageSY(img)};
    int left = gdImageGetTrueColorPixel(img, 1, d.height / 2), right = gdImageGetTrueColorPixel(img, d.width - 2, d.height / 2);
    d.leftAlpha = gdTrueColorGetAlpha(left);
    d.rightAlpha = gdTrueColorGetAlpha(right);
    d.leftRed = gdTrueColorGetRed(left);
    gdImageDestroy(img);
    return d;
}

}  // namespace wb::test::organization
