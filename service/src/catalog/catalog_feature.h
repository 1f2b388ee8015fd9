// The game catalogue: games, account types, server trees and attribute schemas that the platform keeps and
// every tenant reads.
#pragma once

#include <memory>

#include "core/feature.h"

namespace wb::agents {
class Hub;
}

namespace wb::catalog {

// The hub carries the catalogue syncs to the platform's login machine.
Feature feature(std::shared_ptr<agents::Hub> machines);

// The route tables of the catalogue's resource files.
void bindGameRoutes(Router& r);
void bindServerRoutes(Router& r);
void bindAttributeRoutes(Router& r);

}  // namespace wb::catalog
