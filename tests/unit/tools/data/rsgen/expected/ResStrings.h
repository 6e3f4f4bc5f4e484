// Resource-string ids of the program's units, made by rsgen from their manifests.
// Load the strings through the resource instance, so a resource module translates them.
#pragma once

namespace QorLXUtils::Res {
inline constexpr unsigned SFileCouldntCreate = 65535;
inline constexpr unsigned SShellError_BAD_FORMAT = 65534;
inline constexpr unsigned SQuotes = 65533;
inline constexpr unsigned SLines = 65532;
} // namespace QorLXUtils::Res

namespace CheckWinInetAndAdo::Res {
inline constexpr unsigned SMapiDesc = 65531;
inline constexpr unsigned SNonAscii = 65530;
inline constexpr unsigned RsPercent = 65529;
inline constexpr unsigned SEmpty = 65528;
} // namespace CheckWinInetAndAdo::Res
