// Two small pieces of text the SAMP parts and their users make: a random token (for the paths
// of served files, table ids and message tags), and a duration as the program's messages say it.
// Plain C++.
#pragma once

#include <chrono>
#include <string>

namespace zarnak::samp {

// `digits` hexadecimal digits (lower case) from the system's random source.
std::string RandomHex(int digits);

// A duration in seconds, exact to the millisecond, without trailing zeros and with a point
// whatever the locale: "1 s", "2.5 s", "0.125 s".
std::string DurationText(std::chrono::milliseconds duration);

}  // namespace zarnak::samp
