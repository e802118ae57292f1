// The theme's building blocks never hold the model.
#include "Pelloro/Model/AppModel.h"
