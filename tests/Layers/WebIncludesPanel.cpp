// The panel shows the web controller's page, never the other way round.
#include "Pelloro/Panel/PanelController.h"
