#include "launcher/launcher_answers.h"
