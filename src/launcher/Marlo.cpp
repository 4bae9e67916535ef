#include "launcher/Marlo.h"
