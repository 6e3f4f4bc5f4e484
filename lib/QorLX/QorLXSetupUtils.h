// Unit QorLXSetupUtils: registering a COM server DLL.
#pragma once
#include "rtl/WideString.h"

namespace QorLXSetupUtils {

// Loads FileName, calls its DllRegisterServer and frees it again. A library
// that cannot be loaded or lacks the export raises EOSError; a failing
// HRESULT raises EOleSysError whose message ends with CR LF CR LF "Error
// occurred while registering <FileName>.".
void RegisterServerDll(const rtl::WideString& fileName);

void Initialize();
void Finalize();

} // namespace QorLXSetupUtils
