#include "app/key_store.h"

#include <soci/soci.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/errors.h"
#include "storage/storage.h"
#include "tools/encoding.h"

namespace wb {

namespace {
ApiError jweInvalid(std::string message = "加密请求无法解密，请刷新页面后重试") {
    return ApiError(codes::jweInvalid, std::move(message));
}
constexpr const char* kSealContext = "jwe-private-key";
}  // namespace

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
        out.write(secret.data(), static_cast<std::streamsize>(secret.size()));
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

KeyStore::KeyStore(storage::Storage& storage, const tools::SecretBox& box, JwePolicy policy)
    : storage_(storage), policy_(policy) {
    storage_.write([&](soci::session& sql) {
        if (storage_.dialect() == storage::Dialect::Postgres) sql << "SELECT pg_advisory_xact_lock(7826412)";
        std::string kid, sealed;
        soci::indicator ind = soci::i_null;
        sql << "SELECT kid, private_key FROM jwe_keys WHERE retired_at IS NULL ORDER BY created_at, kid LIMIT 1",
            soci::into(kid), soci::into(sealed, ind);
        if (sql.got_data() && ind == soci::i_ok) {
            auto pem = box.open(sealed, kSealContext);
            if (!pem) throw std::runtime_error("JWE 私钥无法解封：数据目录的 secret.key 与数据库不匹配");
            auto key = tools::RsaKey::fromPem(*pem);
            if (!key) throw std::runtime_error("JWE 私钥已损坏");
            key_ = std::make_unique<tools::RsaKey>(*key);
            kid_ = kid;
            return;
        }
        auto key = tools::RsaKey::generate(policy_.keyBits);
        kid_ = key.thumbprint();
        std::string sealedKey = box.seal(key.privatePem(), kSealContext);
        long long now = tools::nowMillis();
        sql << "INSERT INTO jwe_keys (kid, private_key, created_at) VALUES (:k, :p, :t)", soci::use(kid_),
            soci::use(sealedKey), soci::use(now);
        key_ = std::make_unique<tools::RsaKey>(key);
        spdlog::info("已生成 JWE 密钥 {}（RSA {} 位）", kid_, policy_.keyBits);
    });
}

nlohmann::json KeyStore::publicKeySet() const {
    return {{"keys",
             nlohmann::json::array({{{"alg", "RSA-OAEP-256"},
                                     {"kty", "RSA"},
                                     {"use", "enc"},
                                     {"kid", kid_},
                                     {"n", tools::base64urlEncode(key_->modulus())},
                                     {"e", tools::base64urlEncode(key_->exponent())}}})}};
}

std::string KeyStore::open(const std::string& token) {
    auto header = tools::peekJweHeader(token);
    if (!header || header->kid != kid_) throw jweInvalid();
    std::string reason;
    auto result = tools::decryptJwe(token, *key_, &reason);
    if (!result) {
        spdlog::debug("JWE refused: {}", reason);
        throw jweInvalid();
    }
    auto now = tools::nowMillis() / 1000;
    auto iat = result->header.iat.value_or(0);
    if (iat < now - policy_.maxSkew.count() || iat > now + policy_.maxSkew.count())
        throw jweInvalid("加密请求已过期，请校准电脑时间后刷新页面重试");
    try {
        storage_.write([&](soci::session& sql) {
            long long seen = tools::nowMillis();
            sql << "INSERT INTO jwe_seen (jti, seen_at) VALUES (:j, :t)", soci::use(result->header.jti), soci::use(seen);
        });
    } catch (const std::exception& e) {
        if (storage::isUniqueViolation(e)) throw jweInvalid("加密请求已被使用，请重新提交");
        throw;
    }
    return std::move(result->plaintext);
}

void KeyStore::prune() {
    long long cutoff = tools::nowMillis() - 2 * 1000LL * policy_.maxSkew.count() - 60'000;
    storage_.write([&](soci::session& sql) { sql << "DELETE FROM jwe_seen WHERE seen_at < :t", soci::use(cutoff); });
}

}  // namespace wb
