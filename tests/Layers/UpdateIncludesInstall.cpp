// The move uses the self-update's checks, never the other way round.
#include "Pelloro/Install/Mover.h"
