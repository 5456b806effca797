#include "control/commander.h"

// Kept apart from the class so that code using its own COMMANDER does not pull in the settings
// record's global.
COMMANDER Commander([] { return SetupParams.GetConn(); });
