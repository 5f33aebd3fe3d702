#include "Src/subgrp.h"

// No picture slot can be loaded yet, so none covers anything.
int SubGrpCoversRect(int, int, int, int) { return 0; }
