/*
 * Reads minisign key and signature files and checks them with libsodium. Both kinds of file take
 * the same path: unwrapped to plain text, split into lines, then the payload lines decoded from
 * base64 and cut at fixed offsets. Verification checks the signature over the message first and
 * the global signature second. Every failure is thrown as SignatureError, so a normal return from
 * verification means both signatures matched.
 */
#include "signature.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace host {

namespace {

void ensure_sodium() {
  // sodium_init returns 1 when the library was already initialised, hence >= 0. The static keeps
  // the first result, so after a failure every later call throws too.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw SignatureError("libsodium 初始化失败");
}

// The returned views point into `text`, so the caller must keep that string alive; both callers
// hold it in a local `file`. A final newline adds no empty last line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The key file and the signature file may arrive as themselves or base64-encoded.
std::string unwrap(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n')) text.remove_prefix(1);
  if (text.starts_with("untrusted comment:")) return std::string(text);
  // The decoder skips no characters, so the trimming above is what lets base64 text with a final
  // newline through. A line break in the middle still throws.
  std::string decoded = base64_decode(text);
  if (!decoded.starts_with("untrusted comment:")) throw SignatureError("签名文件格式无效");
  return decoded;
}

}  // namespace

std::string base64_decode(std::string_view text) {
  ensure_sodium();
  // Room for three bytes per four characters plus a spare group: 56 characters give 45 bytes,
  // enough for a 42-byte key record.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Because an end pointer is passed, libsodium does not itself fail on trailing characters;
  // comparing `end` with the end of the text does that.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    throw SignatureError("base64 编码无效");
  out.resize(len);
  return out;
}

std::string base64_encode(std::string_view bytes) {
  ensure_sodium();
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a terminating NUL, which is cut off here: 3 bytes reserve 5
  // characters and keep 4.
  out.resize(std::strlen(out.c_str()));
  return out;
}

PublicKey parse_public_key(std::string_view text) {
  std::string file = unwrap(text);
  auto lines = split_lines(file);
  if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:")) throw SignatureError("公钥文件格式无效");
  std::string raw = base64_decode(lines[1]);
  // The record is 2 bytes of algorithm, 8 of key id and 32 of key. It is marked "Ed" even when the
  // signatures made with it are "ED".
  if (raw.size() != 42 || raw[0] != 'E' || raw[1] != 'd') throw SignatureError("公钥无效");
  PublicKey key;
  std::memcpy(key.key_id.data(), raw.data() + 2, 8);
  std::memcpy(key.key.data(), raw.data() + 10, 32);
  return key;
}

void verify_signature(const PublicKey& key, std::string_view signature, std::string_view message) {
  ensure_sodium();
  std::string file = unwrap(signature);
  auto lines = split_lines(file);
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with("trusted comment: "))
    throw SignatureError("签名文件格式无效");
  std::string sig = base64_decode(lines[1]);
  // 2 bytes of algorithm, 8 of key id and 64 of signature.
  if (sig.size() != 74) throw SignatureError("签名长度无效");
  if (std::memcmp(sig.data() + 2, key.key_id.data(), 8) != 0) throw SignatureError("签名的密钥编号与公钥不符");

  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig.data() + 10);
  if (sig[0] == 'E' && sig[1] == 'D') {
    // For "ED" the signature covers the 64-byte digest, not the message. The digest length is an
    // input to BLAKE2b, so another size would give an unrelated hash and the check would fail.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       nullptr, 0);
    if (crypto_sign_verify_detached(sig_bytes, digest, sizeof digest, key.key.data()) != 0)
      throw SignatureError("签名校验失败");
  } else if (sig[0] == 'E' && sig[1] == 'd') {
    if (crypto_sign_verify_detached(sig_bytes, reinterpret_cast<const unsigned char*>(message.data()),
                                    message.size(), key.key.data()) != 0)
      throw SignatureError("签名校验失败");
  } else {
    throw SignatureError("未知的签名算法");
  }

  std::string_view trusted = lines[2].substr(std::strlen("trusted comment: "));
  std::string global = base64_decode(lines[3]);
  if (global.size() != 64) throw SignatureError("全局签名长度无效");
  // The global signature covers the 64 signature bytes followed by the comment text without its
  // prefix, which ties the comment to this one signature. The 10 leading bytes and the first line
  // of the file are not part of it.
  std::string signed_part(sig.data() + 10, 64);
  signed_part.append(trusted);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global.data()),
                                  reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size(),
                                  key.key.data()) != 0)
    throw SignatureError("可信注释的签名校验失败");
}

}  // namespace host
