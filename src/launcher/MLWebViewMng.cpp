#include "launcher/MLWebViewMng.h"
