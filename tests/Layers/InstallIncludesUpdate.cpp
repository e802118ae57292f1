// The move shares the self-update's staging and checks through the library below both, never the
// self-update itself.
#include "Pelloro/Update/Updater.h"
