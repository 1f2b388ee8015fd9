/*
 * Stores images as base64 text in catalog_images and turns ids into public addresses and back.
 * putImage makes the id that a game row keeps, findImage decodes the text again, and removeImage
 * drops the row. The session comes from the caller, so these writes share its transaction.
 */
#include "catalog/image_store.h"

#include <stdexcept>

#include "storage/sql.h"
#include "tools/crypto.h"

namespace wb::catalog {

namespace {
// Both address functions build on this prefix, so they stay inverse to each other.
constexpr std::string_view kPrefix = "/api/v1/catalog/images/";
}

std::string putImage(soci::session& sql, const AcceptedImage& image, std::int64_t now) {
    auto id = tools::newId();
    storage::insert(sql, "catalog_images",
                    {{"id", id},
                     {"media_type", std::string(mediaTypeOf(image.info.type))},
                     {"byte_size", static_cast<std::int64_t>(image.bytes.size())},
                     {"width", static_cast<std::int64_t>(image.info.width)},
                     {"height", static_cast<std::int64_t>(image.info.height)},
                     {"data", base64Encode(image.bytes)},
                     {"created_at", now}});
    return id;
}

std::optional<StoredImage> findImage(soci::session& sql, const std::string& id) {
    auto row = storage::one(sql, storage::Sql("SELECT id, media_type, data FROM catalog_images WHERE id = ").bind(id),
                            [](const storage::Row& r) {
                                return StoredImage{r.text("id"), r.text("media_type"), r.text("data")};
                            });
    if (!row) return std::nullopt;
    auto bytes = base64Decode(row->bytes);
    // Text that no longer decodes is an error, kept apart from the empty result for an unknown id.
    if (!bytes) throw std::runtime_error("catalog image " + id + " is damaged");
    row->bytes = std::move(*bytes);
    return row;
}

void removeImage(soci::session& sql, const std::string& id) {
    if (!id.empty()) storage::exec(sql, storage::Sql("DELETE FROM catalog_images WHERE id = ").bind(id));
}

std::string imageAddress(const std::string& id) { return id.empty() ? "" : std::string(kPrefix) + id; }

std::optional<std::string> imageIdOf(const std::string& address) {
    // The bare prefix has no id and gives nothing; "/api/v1/catalog/images/7f3a" gives "7f3a".
    if (address.size() <= kPrefix.size() || address.compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
    return address.substr(kPrefix.size());
}

}  // namespace wb::catalog
