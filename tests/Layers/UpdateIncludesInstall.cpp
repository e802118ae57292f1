// The self-update shares the move's staging and checks through the library below both, never the
// move itself.
#include "Pelloro/Install/Mover.h"
