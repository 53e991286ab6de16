#include "policy/trelkfile.h"
