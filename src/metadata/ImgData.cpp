#include "ImgData.h"
