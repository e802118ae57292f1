// What every subsystem calls knows nothing of the shell above it.
#include "Pelloro/Shell/AppDelegate.h"
