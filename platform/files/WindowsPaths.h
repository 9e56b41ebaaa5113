// File names as the Windows calls take them: UTF-16, and in the extended
// form ("\\?\") where a path is too long for the calls' old limit. Windows
// builds only.
#pragma once

#include <string>
#include <string_view>

namespace malvedon {

// UTF-8 (as the tool carries names) to UTF-16 and back.
std::wstring ToWide(std::string_view text);
std::string FromWide(std::wstring_view text);

// `name` as the wide-character file calls take it. A path of 240 characters
// or more that is not already in the extended form is made full and given
// the "\\?\" (or "\\?\UNC\") prefix, which lifts the 260-character limit;
// shorter names are passed as they are.
std::wstring WindowsPath(const std::string& name);
std::wstring ExtendedPath(const std::wstring& path);

// The system's own words for an error code, on one line without the final
// full stop; "system error N" where the system has none.
std::string DescribeSystemError(unsigned long error);

}  // namespace malvedon
