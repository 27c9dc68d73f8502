// Storage of the process-wide logging options.
#include "logging/inc/config.h"

log4c_config g_log4c_config = {};
int nbmaxfile = 0;
int filesize = 0;
