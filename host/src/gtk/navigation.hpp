// Navigation and downloads in the GTK backend: the one window stays on the host's origin, and whatever the page
// cannot show is saved to the downloads folder under a name that never overwrites a file.
#pragma once

#include <webkit2/webkit2.h>

#include "context.hpp"

namespace host::gtk {

void keep_navigation_on_origin(WebKitWebView* view, const Context& ctx);
void save_downloads(WebKitWebContext* web);

}  // namespace host::gtk
