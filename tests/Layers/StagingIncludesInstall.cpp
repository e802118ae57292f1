// What the move and the self-update share knows neither of them.
#include "Pelloro/Install/Mover.h"
