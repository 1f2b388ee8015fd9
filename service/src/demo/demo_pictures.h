// Small generated pictures standing in for the screenshots a dealer takes of an account: a PNG in the game's
// colour with the account number on it, different for every purpose and variant.
#pragma once

#include <cstdint>
#include <string>

namespace wb::demo {

// PNG bytes, 360 × 640 (a phone held upright) for variant 0 (the cover), 640 × 360 for the others.
std::string accountPicture(const std::string& gameName, const std::string& number, int variant, std::uint64_t seed);

}  // namespace wb::demo
