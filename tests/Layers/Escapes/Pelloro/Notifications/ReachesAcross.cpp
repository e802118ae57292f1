// Never built: the file QuotedIncludes.cmake is shown to refuse. Lines 4 to 9 leave the folders of
// the Notifications layer, or may; the rest stay in them. Their order is the test's.
// clang-format off
#include "../Web/WebController.h"
#include "../../Platform/Linux/SoupHttpClient.h"
#include "Pelloro/Notifications/../Web/WebController.h"
#include <Pelloro/Notifications/../../Platform/Linux/SoupHttpClient.h>
#include "WebController.h"
#include "Linux/SoupHttpClient.h"
#include "Pelloro/Notifications/ReachesAcross.h"
#include "Platform/Log.h"
#include "PelloroCore/Version.h"
#include "Beside.h"
#include <string>
