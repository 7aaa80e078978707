#pragma once
// Address routines of the HTTP clients. All searches are case-sensitive.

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

// A host of this machine: 127.0.0.0/8 written as four decimal numbers, "localhost" and names
// under it ("shop1.localhost"), in any letter case.
bool IsLoopbackHost(std::string_view host);

}  // namespace net
