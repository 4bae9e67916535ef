#include "platform/services/web_view_object.h"
