// The host's cookie jar for the service: a SQLite file kept across restarts that takes every cookie the
// service sets (the service is the only site the jar ever sees).
#pragma once

#include <libsoup/soup.h>

#include <string>

namespace host {

// A new reference; the caller unrefs it.
SoupCookieJar* open_cookie_jar(const std::string& db_path);

}  // namespace host
