// The demo writes through the same change() as the handlers, as a principal it names (the platform's operator for
// the catalogue, the demo tenant's administrator for the tenant's records), so every record gets its stamps,
// versions and operation-log entry as if it had been entered by hand.
#pragma once

#include <memory>
#include <string>

#include "core/change.h"
#include "core/context.h"
#include "core/http.h"
#include "tools/crypto.h"

namespace wb::demo {

template <class F>
auto writeAs(storage::Storage& storage, const Principal& who, std::string summary, F&& f) {
    http::Request request;
    request.method = "POST";
    request.remoteAddress = "127.0.0.1";
    RequestContext ctx(request, "demo-" + tools::randomHex(8), storage);
    ctx.principal = std::make_shared<const Principal>(who);
    return change(ctx, std::move(summary), std::forward<F>(f));
}

}  // namespace wb::demo
