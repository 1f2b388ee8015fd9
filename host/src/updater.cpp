/*
 * Finds an update, downloads it into memory and swaps it in for the installed executable. check
 * stores each offer in pending_ under a fresh rid, and the page passes that rid back to download
 * and install it. Both download paths go through fetch, which allows one transfer at a time
 * through busy_ and marks the entry as downloaded; install refuses entries without that mark.
 * Results and failures leave through the reply callbacks.
 */
#include "updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "policy.hpp"

namespace host {

using nlohmann::json;

namespace {
// 512 * 1024 * 1024 = 536870912 bytes; the package is held in memory until it is installed.
constexpr std::size_t kMaxPackageBytes = 512u * 1024 * 1024;
}

void replace_executable(const std::string& executable, const std::string& bytes) {
  // The temporary file sits in the executable's own folder because rename is atomic only within
  // one file system. mkstemp overwrites the XXXXXX in place: "/opt/app" may give
  // "/opt/app.update-a1B2c3".
  std::string temp = executable + ".update-XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) throw std::runtime_error("无法在安装目录创建临时文件：" + std::string(std::strerror(errno)));
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, because close and unlink may overwrite errno.
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      throw std::runtime_error("写入更新失败：" + std::string(std::strerror(err)));
    }
    // write may accept fewer bytes than asked, so the next round continues from here.
    written += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file as 0600, so it needs the execute bits. The fsync comes before the
  // rename so that the executable's name doesn't come to point at data not yet on disk.
  if (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    throw std::runtime_error("写入更新失败：" + std::string(std::strerror(err)));
  }
  if (::rename(temp.c_str(), executable.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    throw std::runtime_error("替换程序失败：" + std::string(std::strerror(err)));
  }
}

Updater::Updater(UpdaterSettings settings, HttpClient& http) : settings_(std::move(settings)), http_(http) {}

void Updater::check(Reply reply) {
  // A build without a real update address has nothing to ask: no update, and no name looked up on the network.
  if (is_placeholder_address(settings_.endpoint)) return reply(Result::success());
  HttpRequest request;
  request.url = settings_.endpoint;
  request.headers.emplace_back("Accept", "application/json");
  http_.send(std::move(request), [this, reply](std::optional<HttpResponse> response, std::string error) {
    if (!response) return reply(Result::failure("无法获取更新清单：" + error));
    if (response->status == 204) return reply(Result::success());
    if (response->status != 200)
      return reply(Result::failure("更新清单请求失败：HTTP " + std::to_string(response->status)));
    try {
      auto offer = select_update(parse_manifest(response->body), settings_.target, settings_.current_version);
      if (!offer) return reply(Result::success());
      std::int64_t rid = next_rid_++;
      // Built before the offer is moved into pending_, since the move leaves offer's strings
      // unspecified.
      json value = {{"rid", rid},
                    {"version", offer->version},
                    {"date", offer->date.empty() ? json(nullptr) : json(offer->date)},
                    {"body", offer->body},
                    {"currentVersion", offer->current_version}};
      pending_[rid] = Pending{std::move(*offer), {}, false};
      reply(Result::success(std::move(value)));
    } catch (const std::exception& e) {
      reply(Result::failure(e.what()));
    }
  });
}

void Updater::fetch(std::int64_t rid, Emit emit, std::function<void(std::string)> done) {
  auto it = pending_.find(rid);
  if (it == pending_.end()) return done("没有这个更新");
  if (busy_) return done("已有更新正在下载");
  busy_ = true;
  // A repeated download of the same rid starts again from nothing.
  it->second.bytes.clear();
  it->second.downloaded = false;
  HttpClient::Stream handlers;
  handlers.started = [emit](std::optional<std::uint64_t> length) {
    emit({{"event", "Started"}, {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
  };
  handlers.chunk = [this, rid, emit](std::string_view chunk) {
    // The callback runs later, so it looks the entry up by rid rather than keeping the iterator. A
    // chunk that would pass the limit is neither stored nor reported as progress.
    auto p = pending_.find(rid);
    if (p == pending_.end() || p->second.bytes.size() + chunk.size() > kMaxPackageBytes) return;
    p->second.bytes.append(chunk);
    emit({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
  };
  handlers.finished = [this, rid, emit, done](int status, std::string error) {
    // Released before any return below, so a failed download doesn't block the next one.
    busy_ = false;
    auto p = pending_.find(rid);
    if (p == pending_.end()) return done("没有这个更新");
    if (error.empty() && status != 200) error = "下载更新失败：HTTP " + std::to_string(status);
    if (error.empty() && p->second.bytes.size() >= kMaxPackageBytes) error = "更新包过大";
    if (!error.empty()) {
      p->second.bytes.clear();
      return done(error);
    }
    p->second.downloaded = true;
    emit({{"event", "Finished"}});
    done("");
  };
  http_.stream(it->second.offer.package.url, std::move(handlers));
}

void Updater::download(std::int64_t rid, Emit emit, Reply reply) {
  fetch(rid, std::move(emit), [reply](std::string error) {
    reply(error.empty() ? Result::success() : Result::failure(error));
  });
}

void Updater::install(std::int64_t rid, Reply reply) {
  auto it = pending_.find(rid);
  if (it == pending_.end() || !it->second.downloaded) return reply(Result::failure("更新尚未下载"));
  try {
    // The signature check comes before the executable is touched; an exception from it skips the
    // replacement.
    verify_signature(settings_.key, it->second.offer.package.signature, it->second.bytes);
    replace_executable(settings_.executable, it->second.bytes);
    // The rid is used up: a second install with it gets the failure reply above.
    pending_.erase(it);
    reply(Result::success());
  } catch (const std::exception& e) {
    std::cerr << "更新安装失败：" << e.what() << "\n";
    // The rejected bytes are dropped and the mark cleared, but the offer stays, so the same rid
    // can be downloaded again.
    it->second.bytes.clear();
    it->second.downloaded = false;
    reply(Result::failure(std::string("更新安装失败：") + e.what()));
  }
}

void Updater::download_and_install(std::int64_t rid, Emit emit, Reply reply) {
  fetch(rid, std::move(emit), [this, rid, reply](std::string error) {
    // An empty string from fetch means success; install then sends the one reply.
    if (!error.empty()) return reply(Result::failure(error));
    install(rid, reply);
  });
}

}  // namespace host
