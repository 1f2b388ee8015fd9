/*
 * Keeps the service's JWE keys in step between the database, where they lie sealed, and an
 * in-memory ring that requests read. Changes to the keys are written to the database first, under
 * a shared lock, and reload then builds a new ring and swaps it in. open picks a key from the ring
 * by kid, decrypts the body and records its jti so that it is accepted once. maintain has to be
 * called regularly to rotate by age, notice other processes' keys and clear out old rows.
 */
#include "app/key_store.h"

#include <soci/soci.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "core/errors.h"
#include "storage/sql.h"
#include "storage/storage.h"
#include "tools/encoding.h"

namespace wb {

namespace {
ApiError jweInvalid(std::string message = "加密请求无法解密，请刷新页面后重试") {
    return ApiError(codes::jweInvalid, std::move(message));
}
constexpr const char* kSealContext = "jwe-private-key";
}  // namespace

// An existing file is used as it is, and one of the wrong size throws instead of being replaced,
// because a fresh secret could not open the keys already sealed with the old one. A new secret is
// written to a side file and then linked into place, so the final path appears with its full
// content.
std::string loadOrCreateSecret(const std::string& path) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::ostringstream s;
            s << in.rdbuf();
            auto secret = s.str();
            if (secret.size() != tools::SecretBox::kKeySize)
                throw std::runtime_error("密钥文件 " + path + " 已损坏（应为 32 字节）");
            return secret;
        }
    }
    auto secret = tools::randomBytes(tools::SecretBox::kKeySize);
    auto tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("无法写入密钥文件 " + path);
        ::chmod(tmp.c_str(), 0600);
        // Written only after the mode has been narrowed to the owner.
        out.write(secret.data(), static_cast<std::streamsize>(secret.size()));
        // Flushing brings a write error, such as a full disk, into the stream state before the
        // file is linked under its final name.
        out.flush();
        if (!out) throw std::runtime_error("无法写入密钥文件 " + path);
    }
    // link() fails if another process created the file meanwhile; then use theirs.
    if (::link(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return loadOrCreateSecret(path);
    }
    std::remove(tmp.c_str());
    return secret;
}

namespace {
using storage::Sql;

// Taken by every transaction that makes or retires a key, so processes starting or rotating together agree.
void lockKeys(soci::session& sql) {
    // PostgreSQL releases this lock when the transaction ends, so it must be called inside the
    // transaction that changes the keys. Other dialects take no lock here.
    if (storage::dialectOf(sql) == storage::Dialect::Postgres) storage::exec(sql, Sql("SELECT pg_advisory_xact_lock(7826412)"));
}

struct StoredKey {
    std::string kid, sealed;
    std::int64_t createdAt, retiredAt;
};

std::vector<StoredKey> storedKeys(soci::session& sql, const Sql& where) {
    Sql q("SELECT kid, private_key, created_at, retired_at FROM jwe_keys WHERE ");
    // Newest first is the order the ring relies on; kid settles equal times so that every process
    // picks the same current key.
    q.append(where).text(" ORDER BY created_at DESC, kid DESC");
    return storage::all(sql, q, [](const storage::Row& r) {
        return StoredKey{r.text("kid"), r.text("private_key"), r.integer("created_at"), r.optionalInteger("retired_at").value_or(0)};
    });
}

void insertKey(soci::session& sql, const tools::RsaKey& key, const tools::SecretBox& box, std::int64_t now) {
    storage::insert(sql, "jwe_keys", {{"kid", key.thumbprint()}, {"private_key", box.seal(key.privatePem(), kSealContext)}, {"created_at", now}});
}
}  // namespace

KeyStore::KeyStore(storage::Storage& storage, const tools::SecretBox& box, JwePolicy policy)
    : storage_(storage), box_(box), policy_(policy) {
    storage_.write([&](soci::session& sql) {
        lockKeys(sql);
        // Checked after taking the lock, so a process that waited for another's first start finds
        // that key and makes none of its own.
        if (!storedKeys(sql, Sql("retired_at IS NULL")).empty()) return;
        auto key = tools::RsaKey::generate(policy_.keyBits);
        insertKey(sql, key, box_, tools::nowMillis());
        spdlog::info("已生成 JWE 密钥，密钥标识 {}（RSA {} 位）", key.thumbprint(), policy_.keyBits);
    });
    reload();
    if (ring()->empty()) throw std::runtime_error("JWE 密钥缺失");
}

std::shared_ptr<const KeyStore::Ring> KeyStore::ring() const {
    // The mutex covers only the pointer copy. A caller that keeps the returned pointer keeps its
    // ring, even when reload swaps in another.
    std::lock_guard lock(mutex_);
    return ring_;
}

// Keys already in the ring are reused by kid, so only new ones are unsealed and parsed, while the
// retirement time is taken afresh from the row. With a grace of 3,600,000 ms and now at
// 10,000,000, keys retired after 6,400,000 are still loaded.
void KeyStore::reload() {
    auto now = tools::nowMillis();
    auto rows = storage_.read([&](soci::session& sql) {
        return storedKeys(sql, Sql("retired_at IS NULL OR retired_at > ").bind(now - policy_.grace.count()));
    });
    auto previous = ring();
    auto next = std::make_shared<Ring>();
    for (const auto& row : rows) {
        const Entry* known = nullptr;
        if (previous)
            for (const auto& e : *previous)
                if (e.kid == row.kid) known = &e;
        if (known) {
            next->push_back(Entry{row.kid, known->key, row.createdAt, row.retiredAt});
            continue;
        }
        auto pem = box_.open(row.sealed, kSealContext);
        if (!pem) throw std::runtime_error("JWE 私钥无法解封：数据目录的 secret.key 与数据库不匹配");
        auto key = tools::RsaKey::fromPem(*pem);
        if (!key) throw std::runtime_error("JWE 私钥已损坏");
        next->push_back(Entry{row.kid, *key, row.createdAt, row.retiredAt});
    }
    std::lock_guard lock(mutex_);
    // An empty answer keeps what we have: publishing no key at all would stop every encrypted request.
    if (!next->empty()) ring_ = std::move(next);
}

bool KeyStore::reloadFor(const std::string& kid) {
    // One indexed read: a kid that is in no process's database (a stranger's invention) costs no reload.
    bool stored = storage_.read([&](soci::session& sql) {
        return storage::exists(sql, Sql("SELECT kid FROM jwe_keys WHERE kid = ").bind(kid));
    });
    if (stored) reload();
    // True means the row exists, not that the key is still accepted, so open searches the ring
    // again.
    return stored;
}

// front() is the newest key: reload keeps the query's order and does not install an empty ring.
std::string KeyStore::kid() const { return ring()->front().kid; }
tools::RsaKey KeyStore::key() const { return ring()->front().key; }

nlohmann::json KeyStore::publicKeySet() const {
    // The ring is fetched once so that kid, modulus and exponent belong to the same key even if a
    // rotation happens meanwhile.
    auto r = ring();
    const auto& current = r->front();
    return {{"keys",
             nlohmann::json::array({{{"alg", "RSA-OAEP-256"},
                                     {"kty", "RSA"},
                                     {"use", "enc"},
                                     {"kid", current.kid},
                                     {"n", tools::base64urlEncode(current.key.modulus())},
                                     {"e", tools::base64urlEncode(current.key.exponent())}}})}};
}

std::string KeyStore::open(const std::string& token) {
    auto header = tools::peekJweHeader(token);
    if (!header) throw jweInvalid();
    auto now = tools::nowMillis();
    // The grace period is tested again here because the ring may still hold a key whose grace ran
    // out after the last reload.
    auto find = [&]() -> std::optional<tools::RsaKey> {
        for (const auto& e : *ring())
            if (e.kid == header->kid && (e.retiredAt == 0 || e.retiredAt + policy_.grace.count() > now)) return e.key;
        return std::nullopt;
    };
    auto key = find();
    // Perhaps another process has just made a new key.
    if (!key && reloadFor(header->kid)) key = find();
    if (!key) throw jweInvalid();
    std::string reason;
    auto result = tools::decryptJwe(token, *key, &reason);
    if (!result) {
        // The precise reason goes to the debug log only; the client gets the same message as for
        // an unknown key.
        spdlog::debug("JWE refused: {}", reason);
        throw jweInvalid();
    }
    auto seconds = now / 1000;
    auto iat = result->header.iat.value_or(0);
    // With a skew of 300 s and the clock at 1,000,000 s, an iat from 999,700 to 1,000,300 passes.
    // A missing iat counts as 0 and so is refused as stale.
    if (iat < seconds - policy_.maxSkew.count() || iat > seconds + policy_.maxSkew.count())
        throw jweInvalid("加密请求已过期，请校准电脑时间后刷新页面重试");
    try {
        // The insert is both check and record: of two concurrent uses of one jti, the second hits
        // the unique constraint. It comes after decryption and the iat check, so refused tokens
        // leave no rows. It commits before the plaintext is returned, so the token stays used even
        // if the request fails later.
        storage_.write([&](soci::session& sql) {
            storage::insert(sql, "jwe_seen", {{"jti", result->header.jti}, {"seen_at", tools::nowMillis()}});
        });
    } catch (const storage::Unavailable&) {
        throw;
    } catch (const std::exception& e) {
        if (storage::isUniqueViolation(e)) throw jweInvalid("加密请求已被使用，请重新提交");
        throw;
    }
    return std::move(result->plaintext);
}

std::string KeyStore::rotate() {
    // Made outside the transaction: generating an RSA key takes a good part of a second.
    auto key = tools::RsaKey::generate(policy_.keyBits);
    auto kid = key.thumbprint();
    storage_.write([&](soci::session& sql) {
        lockKeys(sql);
        auto now = tools::nowMillis();
        insertKey(sql, key, box_, now);
        // Retiring the others in the transaction that adds the new key means a current key exists
        // at every commit; the kid condition spares the new one.
        storage::update(sql, "jwe_keys", {{"retired_at", now}}, Sql("retired_at IS NULL AND kid <> ").bind(kid));
    });
    reload();
    spdlog::info("已更换 JWE 密钥，新密钥标识 {}；旧密钥在 {} 分钟内仍可解密", kid, policy_.grace.count() / 60000);
    return kid;
}

void KeyStore::maintain() {
    auto now = tools::nowMillis();
    auto newest = [&](soci::session& sql) { return storage::scalar(sql, Sql("SELECT MAX(created_at) FROM jwe_keys")); };
    auto aged = [&](std::int64_t created) {
        return policy_.rotateEvery.count() > 0 && created + policy_.rotateEvery.count() <= tools::nowMillis();
    };
    // This first look takes no lock and spares most runs the cost of generating a key.
    if (aged(storage_.read(newest))) {
        // Several processes may find the key old at once; the first to take the lock rotates, the others see its
        // key and keep it.
        auto key = tools::RsaKey::generate(policy_.keyBits);
        bool rotated = storage_.write([&](soci::session& sql) {
            lockKeys(sql);
            // Age is judged again under the lock; if another process has rotated meanwhile, the
            // key generated above is discarded.
            if (!aged(newest(sql))) return false;
            auto at = tools::nowMillis();
            insertKey(sql, key, box_, at);
            storage::update(sql, "jwe_keys", {{"retired_at", at}}, Sql("retired_at IS NULL AND kid <> ").bind(key.thumbprint()));
            return true;
        });
        if (rotated) spdlog::info("JWE 密钥已到期更换，新密钥标识 {}", key.thumbprint());
    }
    // Runs whether or not this process rotated, which is how keys made elsewhere are picked up.
    reload();
    storage_.write([&](soci::session& sql) {
        storage::exec(sql, Sql("DELETE FROM jwe_keys WHERE retired_at IS NOT NULL AND retired_at < ").bind(now - policy_.grace.count()));
        // A token dated 300 s ahead stays acceptable for 600 s after its first use, hence twice
        // the skew. With the added minute, jti rows are kept for 660,000 ms, or 11 minutes.
        std::int64_t cutoff = now - 2 * 1000LL * policy_.maxSkew.count() - 60'000;
        storage::exec(sql, Sql("DELETE FROM jwe_seen WHERE seen_at < ").bind(cutoff));
    });
}

}  // namespace wb
