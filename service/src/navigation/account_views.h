// Saved views of the account list ("常用筛选"): the shape a stored list must have. The client sends the whole
// list on every change; the service keeps it only when every view is well formed.
#pragma once

#include <nlohmann/json.hpp>

#include "core/input.h"

namespace wb::navigation {

inline constexpr std::size_t kMaxAccountViews = 100;
inline constexpr std::size_t kMaxViewNameChars = 20;

// Reads the "views" member of a PUT body and returns the list as it is stored: each view reduced to
// {id, name (trimmed), tab, filters, columns?}. Throws a 400 naming the first faulty field, e.g. views[2].name.
nlohmann::json readAccountViews(const input::Object& body);

// A stored list read back: views that no longer pass the rules are left out rather than failing the page.
nlohmann::json storedAccountViews(const nlohmann::json& stored);

}  // namespace wb::navigation
