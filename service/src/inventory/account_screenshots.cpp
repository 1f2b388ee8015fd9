#include "inventory/account_screenshots.h"

#include <set>

#include "catalog/images.h"

namespace wb::inventory {

const std::vector<ScreenshotPurpose>& screenshotPurposes() {
    static const std::vector<ScreenshotPurpose> v = {
        {"cover", "首图", true, true, true},
        {"product_detail", "详情图", false, true, true},
        {"wallet", "QQ钱包", true, true, true},
        {"payment", "付款截图", true, true, true},
        {"identity", "实名截图", true, true, true},
        {"pay_real_name", "支付实名", true, true, true},
        {"internal", "其他", false, true, true},
        {"game", "自定义截图", false, true, true},
        // Attribute image fields upload and remove their images through the same calls.
        {"attribute", "属性图片", false, true, true},
        // Written by the listing-image synchronisation and the sale dialog, never by hand.
        {"platform_profile", "平台资料截图", false, false, false},
        {"sale_receipt", "收款截图", false, false, false},
    };
    return v;
}

const ScreenshotPurpose* findPurpose(std::string_view purpose) {
    for (const auto& p : screenshotPurposes())
        if (p.purpose == purpose) return &p;
    return nullptr;
}

std::variant<AcceptedScreenshot, std::string> acceptScreenshot(std::string_view base64, std::string_view claimedType) {
    static const std::string notAnImage = "请上传 PNG、JPEG 或 WebP 图片";
    static const std::string tooLarge = "图片不能超过 5 MiB，请压缩后再上传";
    if (claimedType != "image/png" && claimedType != "image/jpeg" && claimedType != "image/webp") return notAnImage;
    // Refuse an oversized image before decoding it: n bytes take 4·⌈n/3⌉ characters.
    if (base64.size() > (kScreenshotMaxBytes + 2) / 3 * 4) return tooLarge;
    auto bytes = catalog::base64Decode(base64);
    if (!bytes || bytes->empty()) return notAnImage;
    if (bytes->size() > kScreenshotMaxBytes) return tooLarge;
    auto info = catalog::inspectImage(*bytes);
    if (!info) return notAnImage;
    auto actual = catalog::mediaTypeOf(info->type);
    if (actual != claimedType) return "图片内容与声明的类型不符";
    return AcceptedScreenshot{std::string(actual), bytes->size()};
}

std::optional<std::string> orderProblem(const std::vector<std::string>& stored, const std::vector<std::string>& ids) {
    std::set<std::string> known(stored.begin(), stored.end()), seen;
    for (const auto& id : ids) {
        if (!known.count(id)) return "排序中包含不属于该账号的截图，请刷新后重试";
        if (!seen.insert(id).second) return "排序中有重复的截图";
    }
    if (seen.size() != known.size()) return "排序必须包含该账号的全部截图，请刷新后重试";
    return std::nullopt;
}

}  // namespace wb::inventory
