// Resource strings of unit QorLXUtils, held as constants until the string-table
// generator takes them over (their ids will be QorLXUtils_<name>).
#pragma once

namespace QorLXUtils::ResStrings {

inline constexpr char16_t SFileCouldntCreate[] = u"Could not create %s";

inline constexpr char16_t SShellError_LOW_RESOURCES[] = u"The operating system is out of memory or resources.";
inline constexpr char16_t SShellError_FNF[] = u"The specified file was not found.";
inline constexpr char16_t SShellError_PNF[] = u"The specified path was not found.";
inline constexpr char16_t SShellError_ACCESSDENIED[] = u"The operating system denied access to the specified file.";
inline constexpr char16_t SShellError_OOM[] = u"There was not enough memory to complete the operation.";
inline constexpr char16_t SShellError_BAD_FORMAT[] =
    u"The .exe file is invalid (non-Microsoft Win32\u00AE .exe or error in .exe image).";
inline constexpr char16_t SShellError_SHARE[] = u"A sharing violation occurred.";
inline constexpr char16_t SShellError_ASSOCINCOMPLETE[] = u"The file name association is incomplete or invalid.";
inline constexpr char16_t SShellError_DDETIMEOUT[] =
    u"The DDE transaction could not be completed because the request timed out.";
inline constexpr char16_t SShellError_DDEFAIL[] = u"The DDE transaction failed.";
inline constexpr char16_t SShellError_DDEBUSY[] =
    u"The Dynamic Data Exchange (DDE) transaction could not be completed because other DDE transactions were being "
    u"processed.";
inline constexpr char16_t SShellError_NOASSOC_Print[] = u"The specified file is not printable.";
inline constexpr char16_t SShellError_NOASSOC[] = u"There is no application associated with the given file name extension.";
inline constexpr char16_t SShellError_DLLNOTFOUND[] = u"The specified dynamic-link library (DLL) was not found.";

} // namespace QorLXUtils::ResStrings
