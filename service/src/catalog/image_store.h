// Where icon and cover bytes live: the three calls below are the whole interface.
//
// They live in a table of the database, on SQLite and PostgreSQL alike, rather than as files in the data folder:
// an image is written in the same transaction as the game that points to it, so a failed save leaves neither
// behind; processes sharing a PostgreSQL database need no shared folder; and a database backup holds the whole
// catalogue. Images are small (icons at most 2 MiB, covers 5 MiB, one of each per game), so the base64 text form
// the table keeps (the same binding on both databases) costs little.
#pragma once

#include <optional>
#include <string>

#include "catalog/images.h"

namespace soci {
class session;
}

namespace wb::catalog {

struct StoredImage {
    std::string id;
    std::string mediaType;
    std::string bytes;
};

// Stores the image; its id, which is also the last segment of its address.
std::string putImage(soci::session& sql, const AcceptedImage& image, std::int64_t now);
std::optional<StoredImage> findImage(soci::session& sql, const std::string& id);
void removeImage(soci::session& sql, const std::string& id);

// The address an image is served at ("" for no image), and the id in an address of ours (nothing otherwise).
std::string imageAddress(const std::string& id);
std::optional<std::string> imageIdOf(const std::string& address);

}  // namespace wb::catalog
