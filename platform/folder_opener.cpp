#include "platform/folder_opener.h"

namespace iplug {

namespace {
FolderOpener* gFolderOpener = nullptr;  // main thread only
}

FolderOpener* GetFolderOpener() { return gFolderOpener; }
void SetFolderOpener(FolderOpener* opener) { gFolderOpener = opener; }

}  // namespace iplug
