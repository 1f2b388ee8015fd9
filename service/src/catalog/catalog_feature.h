// The game catalogue: games, account types, server trees and attribute schemas that the platform keeps and
// every tenant reads.
#pragma once

#include "core/feature.h"

namespace wb::catalog {

Feature feature();

// The route tables of the catalogue's resource files.
void bindGameRoutes(Router& r);
void bindServerRoutes(Router& r);
void bindAttributeRoutes(Router& r);

}  // namespace wb::catalog
