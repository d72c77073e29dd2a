#pragma once

// A moment as the replays, the boards and the logs write it:
// "2027-01-04T06:01:48Z".

#include <cstdint>
#include <string>

namespace zel {

// `unixSeconds` (seconds since 1970, UTC) in ISO 8601 to the second.
std::string utcText(std::int64_t unixSeconds);

}  // namespace zel
