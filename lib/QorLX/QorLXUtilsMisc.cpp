// The screen cursor stack, the keyboard test, and the unit's start-up and
// shut-down.
#include <vector>

#include "QorLX/QorLXUtils.h"
#include "win/Screen.h"

namespace QorLXUtils {

namespace {
std::vector<int16_t>* CursorStack = nullptr;
} // namespace

void PushCursor(int16_t cursor) {
    CheckAssigned(CursorStack, u"CursorStack");
    CursorStack->push_back(win::Screen().Cursor());
    win::Screen().SetCursor(cursor);
}

void PopCursor() {
    int16_t cursor = win::crDefault;
    if (CursorStack && !CursorStack->empty()) {
        cursor = CursorStack->back();
        CursorStack->pop_back();
    }
    win::Screen().SetCursor(cursor);
}

bool IsKeyDown(int virtualKey) {
    // The high bit says the key is down now; the low bit only that it was
    // pressed since the last call.
    return static_cast<uint16_t>(GetAsyncKeyState(virtualKey)) >= 2;
}

void Initialize() {
    if (!CursorStack) CursorStack = new std::vector<int16_t>;
    if (!GarbageCollectedFolderList) GarbageCollectedFolderList = new rtl::TQorStringList;
    if (!GarbageCollectedFileList) GarbageCollectedFileList = new rtl::TQorStringList;
    // Office detection (the installed Office applications and their versions)
    // runs here, after the temporary lists exist.
    DetectOfficeVersions();
}

void Finalize() {
    // Shut-down never raises: a clean-up failure must not stop the units
    // that finalise after this one.
    try {
        if (GarbageCollectedFolderList) DeleteTempFolders();
    } catch (...) {
    }
    try {
        if (GarbageCollectedFileList) DeleteTempFiles();
    } catch (...) {
    }
    delete GarbageCollectedFolderList;
    GarbageCollectedFolderList = nullptr;
    delete GarbageCollectedFileList;
    GarbageCollectedFileList = nullptr;
    delete CursorStack;
    CursorStack = nullptr;
    // The Office texts are released here.
    ReleaseOfficeVersions();
}

} // namespace QorLXUtils
