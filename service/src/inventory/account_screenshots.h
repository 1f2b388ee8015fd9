// Screenshots and vouchers of an account: what each purpose allows, which uploads are images the service keeps,
// and the check of a new global order. Storage is in screenshots_repository.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wb::inventory {

// The largest image kept, in bytes (5 MiB); the client re-encodes larger pictures before sending them.
inline constexpr std::size_t kScreenshotMaxBytes = 5'242'880;

struct ScreenshotPurpose {
    std::string_view purpose;
    std::string_view label;
    bool single;         // a new image supersedes the old one
    bool userAdds;       // may be uploaded through the screenshot call
    bool userDeletes;    // may be deleted through the screenshot call
};
// Every purpose, the dealer's own in the order the detail shows them.
const std::vector<ScreenshotPurpose>& screenshotPurposes();
const ScreenshotPurpose* findPurpose(std::string_view purpose);

struct AcceptedScreenshot {
    std::string mimeType;  // what the bytes are, which the caller's claim must match
    std::size_t byteSize = 0;
};
// A base64 image as the upload carries it: PNG, JPEG or WebP by its own signature, at most kScreenshotMaxBytes,
// and of the type the upload claims. Otherwise the Chinese reason.
std::variant<AcceptedScreenshot, std::string> acceptScreenshot(std::string_view base64, std::string_view claimedType);

// The screenshot order call must name every live screenshot of the account exactly once. Nothing when `ids`
// does, else the Chinese reason.
std::optional<std::string> orderProblem(const std::vector<std::string>& stored, const std::vector<std::string>& ids);

}  // namespace wb::inventory
