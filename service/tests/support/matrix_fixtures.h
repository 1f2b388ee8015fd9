// What the route matrix needs from each resource: how to make one record of it in a given tenant, as the path
// parameters of the routes that name it. Every tenant route with a parameter must be covered by one fixture; the
// matrix test says which route lacks one.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/test_service.h"

namespace wb::test {

struct MatrixFixture {
    // Route patterns this fixture makes records for, e.g. "/games/{id}", "/games/{id}/attribute-form".
    std::vector<std::string> patterns;
    // Makes the record(s) in the tenant and returns the value of every path parameter.
    std::function<std::map<std::string, std::string>(TestService&, const std::string& tenantId)> make;
    // A body that passes the route's validation, so the call reaches the record (default: {}).
    std::function<nlohmann::json(const std::string& method, const std::string& pattern)> body;
};

// One entry per resource, in matrix_fixtures.cpp.
const std::vector<MatrixFixture>& matrixFixtures();

}  // namespace wb::test
