#include "signout/logout_wipe.h"

namespace knb {

// Sign-out with the wipe lands with its own module; until then the page's "logout_wipe" action
// reaches this function, which changes nothing and writes nothing.
void logout_wipe(App& /*app*/) {}

}  // namespace knb
