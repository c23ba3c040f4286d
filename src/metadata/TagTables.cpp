#include "TagTables.h"
