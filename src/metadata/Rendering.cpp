#include "Rendering.h"
