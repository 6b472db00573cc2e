// Sign-out with the wipe of this device's web-view data.
#pragma once

#include "platform/window_shell.h"

namespace knb {

void logout_wipe(App& app);

}  // namespace knb
