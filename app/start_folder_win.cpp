#include "app/start_folder.h"

namespace zarnak {

// The catalogue drive stays "e:" until the drive dialog or a FOLDER says otherwise.
QString StartFolderWithoutArgument() {
  return {};
}

}  // namespace zarnak
