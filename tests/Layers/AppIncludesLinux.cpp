// The app reaches the Linux layer only through main.cpp.
#include "Platform/Linux/GLibMainQueue.h"
