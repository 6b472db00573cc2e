// Names for files and folders made beside names others choose: nobody can guess one in advance
// and make it first, and a clean-up can tell ours from theirs by the exact form.
#pragma once

#include <string>
#include <string_view>

namespace knb::posix {

// `prefix` followed by 16 lower-case hexadecimal digits from the kernel's random source; empty
// when that source gives nothing.
std::string random_name(std::string_view prefix);

// Whether `name` has exactly the form random_name(prefix) makes.
bool is_random_name(std::string_view name, std::string_view prefix);

}  // namespace knb::posix
