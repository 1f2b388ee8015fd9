// Pictures that users upload (company logos): data URLs, the format and size read from the header, and
// scaling down with the format kept. PNG and JPEG only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wb::tools {

struct DataUrl {
    std::string mediaType;  // lower case, e.g. "image/png"
    std::string bytes;
};
// "data:<type>;base64,<payload>"; nothing when the text is not such a URL or the payload is not base64.
std::optional<DataUrl> decodeDataUrl(std::string_view url);

// "image/png" or "image/jpeg" from the file's first bytes, else "".
std::string pictureType(std::string_view bytes);

struct PictureSize {
    int width = 0;
    int height = 0;
};
// Width and height from the header alone, so a huge picture is refused before anything is decoded.
std::optional<PictureSize> pictureSize(std::string_view bytes);

struct Picture {
    std::string mediaType;
    std::string bytes;
    int width = 0;
    int height = 0;
};
// Decodes a PNG or JPEG and encodes it again in its own format, scaled proportionally so that neither side
// exceeds maxSide (smaller pictures keep their size). Encoding anew also drops whatever else the file carried
// (camera data, comments). Nothing when the picture cannot be read.
std::optional<Picture> fitPicture(std::string_view bytes, int maxSide);

}  // namespace wb::tools
