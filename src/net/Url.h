#pragma once
// Address and text routines of the HTTP clients. All searches are case-sensitive.

#include <string>
#include <string_view>

namespace net {

// Text after "http://" (from the start when missing) up to the next "/", lower-cased; without
// keepPort everything from the first ":" on is dropped.
std::string HostOf(std::string_view url, bool keepPort = false);
// From the first "/" after the host to the end (query included); "/" when there is none.
std::string PathOf(std::string_view url);
// The number after ":" in the host part; 80 when there is none.
int PortOf(std::string_view url);
// Text after the first `start` up to the next `end`; `end` empty: all after `start`; `start`
// empty: all before the first `end`. Empty when a needed marker is missing.
std::string TextBetween(std::string_view text, std::string_view start, std::string_view end);

}  // namespace net
