// "workbench-service admin notify ...": puts notices into a login's inbox, for demonstrations and browser tests
// until report sending delivers real ones.
#pragma once

#include "core/feature.h"

namespace wb::notices {

// notify 用户名 标题 [...]: returns {ok, noticeIds}.
AdminVerb notifyVerb();

}  // namespace wb::notices
