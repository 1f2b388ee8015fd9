/*
 * Argument checks and option lookup for the operator verbs.
 */
#include "core/feature.h"

#include <stdexcept>

namespace wb {

void AdminCall::need(std::size_t n) const {
    // args[0] is the verb, so need(2) wants three entries.
    if (args.size() != n + 1) throw std::invalid_argument("参数不正确，用法：" + usage);
}

std::string AdminCall::option(const std::string& name, const std::string& fallback) const {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

}  // namespace wb
